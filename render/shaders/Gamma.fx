{
	"posteffect":
	{
		"subpasses":
		[
			{
				"samplers": ["PREVPASS"],
				"shader": { "float32": { "fragment": "Shaders/EffectGamma.frag.spv" } }
			}
		]
	}
}
