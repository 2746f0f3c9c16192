-- Terrain with layers: a 64 x 64 height field shaped in code into rolling hills, painted with three material
-- layers. Grass covers everything, rock takes the steep slopes and snow the high ground; each layer's
-- constraints say where it may lie, so painting with Fill puts it only there.
-- Run with: scripts/run.sh examples/terrain.lua   (Escape or closing the window ends it)

local window = CreateWindow("Vornek terrain", 0, 0, 800, 600, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CENTER)
local framebuffer = CreateFramebuffer(window)
local world = CreateWorld()
world:SetAmbientLight(0.25, 0.25, 0.3)

local camera = CreateCamera(world)
camera:SetClearColor(0.5, 0.65, 0.85, 1)
camera:SetPosition(0, 42, -40)
camera:SetRotation(45, 0, 0)

local sun = CreateDirectionalLight(world)
sun:SetRotation(40, 60, 0)

-- 64 x 64 height samples, one unit apart, centred on the origin. Heights run from 0 to 1 and are scaled up
-- to 12 units by the terrain's vertical scale.
local size = 64
local terrain = CreateTerrain(world, size)
terrain:SetScale(1, 12, 1)
for x = 0, size - 1 do
    for y = 0, size - 1 do
        local hills = 0.5 + 0.25 * math.sin(x * 0.2) * math.cos(y * 0.15) + 0.2 * math.sin((x + y) * 0.07)
        terrain:SetHeight(x, y, math.max(0, math.min(1, hills)))
    end
end

-- A layer is a material; these are plain colours made in code (a game would give them textures).
local function ColourMaterial(r, g, b)
    local material = CreateMaterial()
    material:SetColor(r, g, b)
    return material
end

local grass = terrain:AddLayer(ColourMaterial(0.25, 0.5, 0.2))
local rock = terrain:AddLayer(ColourMaterial(0.45, 0.4, 0.35))
local snow = terrain:AddLayer(ColourMaterial(0.95, 0.95, 1))
terrain:Fill(grass)
-- Rock on slopes between 25 and 90 degrees, blending in over 5 degrees.
terrain:SetLayerSlopeConstraints(rock, 25, 90, 5)
terrain:Fill(rock)
-- Snow above 9 units, blending in over 1 unit.
terrain:SetLayerHeightConstraints(snow, 9, 1000, 1)
terrain:Fill(snow)

while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    world:Update()
    world:Render(framebuffer)
end
