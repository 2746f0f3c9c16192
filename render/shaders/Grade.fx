{
	"posteffect":
	{
		"subpasses":
		[
			{
				"samplers": ["PREVPASS"],
				"shader": { "float32": { "fragment": "Shaders/EffectGrade.frag.spv" } }
			}
		]
	}
}
