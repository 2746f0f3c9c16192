{
	"posteffect":
	{
		"subpasses":
		[
			{
				"samplers": ["PREVPASS", "TRANSPARENCY", "TRANSPARENCY_NORMAL"],
				"shader": { "float32": { "fragment": "Shaders/Refraction.frag.spv" } }
			}
		]
	}
}
