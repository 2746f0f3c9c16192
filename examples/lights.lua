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

-- The ground: a wide plane (20 x 20 units), and a row of boxes and a ball standing on it to cast shadows.
local ground = CreatePlane(world, 20, 20)
ground:SetColor(0.8, 0.8, 0.8)
for n = -1, 1 do
    local box = CreateBox(world)
    box:SetPosition(n * 4, 0.5, 0)
    box:SetColor(0.9, 0.6, 0.3)
end
local ball = CreateSphere(world, 0.75)
ball:SetPosition(0, 0.75, 3)

-- The sun: a directional light has no position, only a direction (pitch 50 degrees down, turned 30 to the side).
local sun = CreateDirectionalLight(world)
sun:SetRotation(50, 30, 0)
sun:SetColor(1, 0.95, 0.85, 2)

-- A spot light above the left box, pointing straight down; its cone is 35 degrees wide with a soft edge from 25.
local spot = CreateSpotLight(world)
spot:SetPosition(-4, 5, -1)
spot:SetRotation(90, 0, 0)
spot:SetConeAngles(35, 25)
spot:SetRange(0.1, 12)
spot:SetColor(1, 0.3, 0.3, 8)

-- A point light beside the right box; it lights (and shadows) in every direction up to its range.
local point = CreatePointLight(world, 8)
point:SetPosition(5.5, 1.5, -1.5)
point:SetColor(0.3, 0.5, 1, 8)

local frame = 0
while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    -- The ball circles the middle box, one degree a frame, so its shadows move.
    frame = frame + 1
    local angle = math.rad(frame)
    ball:SetPosition(3 * math.sin(angle), 0.75, 3 * math.cos(angle))
    world:Update()
    world:Render(framebuffer)
end
