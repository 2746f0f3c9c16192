-- A window whose camera clears it to a colour that changes every frame: scripts/run.sh scripts/examples/ClearedFrames.lua
-- Escape or closing the window ends it.
local window = CreateWindow("Cleared frames", 0, 0, 1280, 720, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CENTER)
local framebuffer = CreateFramebuffer(window)
local world = CreateWorld()
local camera = CreateCamera(world)
local frame = 0
while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    frame = frame + 1
    local t = frame / 60
    camera:SetClearColor(0.5 + 0.5 * math.sin(t), 0.5 + 0.5 * math.sin(t + 2.1), 0.5 + 0.5 * math.sin(t + 4.2), 1)
    world:Update()
    world:Render(framebuffer, true)
end
