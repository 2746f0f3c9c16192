-- Three kinds of light, each casting shadows: a spot light (a cone), a point light (all around it) and a
-- directional light (the sun, whose shadows come in cascades that cover more ground the farther from the camera).
-- Run with: scripts/run.sh examples/lights.lua   (Escape or closing the window ends it)

local window = CreateWindow("Vornek lights", 0, 0, 800, 600, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CENTER)
local framebuffer = CreateFramebuffer(window)
local world = CreateWorld()
-- A little light everywhere, so that shadowed ground is dark but not black.
world:SetAmbientLight(0.15, 0.15, 0.18)

local camera = CreateCamera(world)
camera:SetClearColor(0.1, 0.1, 0.15, 1)
camera:SetPosition(0, 6, -9)
camera:SetRotation(38, 0, 0)

-- A surface without a material of its own takes the engine's default, a mid grey that halves the colour set on it;
-- a white material shows each colour as it is set.
local white = CreateMaterial()

-- The ground: a wide plane (20 x 20 units), and a row of boxes and a ball standing on it to cast shadows.
local ground = CreatePlane(world, 20, 20)
ground:SetColor(0.8, 0.8, 0.8)
ground:SetMaterial(white)
for n = -1, 1 do
    local box = CreateBox(world)
    box:SetPosition(n * 4, 0.5, 0)
    box:SetColor(0.9, 0.6, 0.3)
    box:SetMaterial(white)
end
local ball = CreateSphere(world, 0.75)
ball:SetPosition(0, 0.75, 3)
ball:SetMaterial(white)

-- The sun: a directional light has no position, only a direction (pitch 50 degrees down, turned 30 to the side).
-- A light's colour is the light it casts on a surface facing it (1 lights a white surface white); a light brighter
-- than that has values above 1. This sun is a soft one, so that the coloured lights show beside it.
local sun = CreateDirectionalLight(world)
sun:SetRotation(50, 30, 0)
sun:SetColor(0.6, 0.57, 0.5)

-- A spot light above the left box, pointing straight down; its cone is 35 degrees wide with a soft edge from 25.
local spot = CreateSpotLight(world)
spot:SetPosition(-4, 5, -1)
spot:SetRotation(90, 0, 0)
spot:SetConeAngles(35, 25)
spot:SetRange(0.1, 12)
-- Red, and twice as bright as 1: its light thins out towards the end of its range.
spot:SetColor(2, 0.6, 0.6)

-- A point light beside the right box; it lights (and shadows) in every direction up to its range.
local point = CreatePointLight(world, 8)
point:SetPosition(5.5, 1.5, -1.5)
-- Blue, three times as bright as 1: a point light's falls off with the square of the distance.
point:SetColor(0.9, 1.5, 3)

local frame = 0
while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    -- The ball circles the middle box, one degree a frame, so its shadows move.
    frame = frame + 1
    local angle = math.rad(frame)
    ball:SetPosition(3 * math.sin(angle), 0.75, 3 * math.cos(angle))
    world:Update()
    world:Render(framebuffer)
end
