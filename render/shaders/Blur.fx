{
	"posteffect":
	{
		"textures":
		[
			{ "size": [1.0, 1.0], "format": 97 }
		],
		"subpasses":
		[
			{
				"samplers": ["PREVPASS"],
				"colorattachments": [0],
				"shader": { "float32": { "fragment": "Shaders/EffectBlurX.frag.spv" } }
			},
			{
				"samplers": [0],
				"shader": { "float32": { "fragment": "Shaders/EffectBlurY.frag.spv" } }
			}
		]
	}
}
