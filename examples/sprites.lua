-- Sprites: flat rectangles in the world. A billboard always faces the camera (trees far away, particles, labels);
-- a plain sprite keeps its own orientation; a text sprite is a line of text set in a font.
-- Run with: scripts/run.sh examples/sprites.lua   (Escape or closing the window ends it)

local window = CreateWindow("Vornek sprites", 0, 0, 800, 600, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CENTER)
local framebuffer = CreateFramebuffer(window)
local world = CreateWorld()
world:SetAmbientLight(1, 1, 1)

local camera = CreateCamera(world)
camera:SetClearColor(0.15, 0.2, 0.25, 1)
camera:SetPosition(0, 2, -8)
camera:SetRotation(10, 0, 0)

-- A ring of billboards around the middle: however the ring turns, each one shows the camera its face.
local ring = CreatePivot(world)
for n = 0, 7 do
    local billboard = CreateSprite(world, 0.8, 0.8)
    billboard:SetViewMode(SPRITEVIEW_BILLBOARD)
    billboard:SetColor(1, 0.3 + n * 0.09, 0.2)
    billboard:SetParent(ring)
    local angle = math.rad(n * 45)
    billboard:SetPosition(3 * math.sin(angle), 1, 3 * math.cos(angle))
end

-- A plain sprite stays as it is placed (here it lies on the ground, turned 90 degrees about x).
local ground = CreateSprite(world, 8, 8)
ground:SetRotation(90, 0, 0)
ground:SetColor(0.3, 0.5, 0.3)
-- A sprite is drawn from its corner; half its size back centres it.
ground:SetPosition(-4, 0, -4)

-- A text sprite, in the DejaVu font that scripts/setup.sh installs.
local font = LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
if font ~= nil then
    local label = CreateSprite(world, font, "Vornek sprites", 48)
    label:SetViewMode(SPRITEVIEW_BILLBOARD)
    -- Text sprites are sized in pixels of the font; scaled down they fit the scene.
    label:SetScale(0.01)
    label:SetPosition(-1.6, 3, 0)
end

while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    ring:Turn(0, 1, 0)
    world:Update()
    world:Render(framebuffer)
end
