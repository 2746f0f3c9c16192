-- Post effects: after the camera has drawn the scene, full-screen passes change the whole picture. Here a blur
-- softens it and a colour grade then darkens and tints it; effects run in the order they are added, each reading the last.
-- Run with: scripts/run.sh examples/posteffects.lua   (Escape or closing the window ends it)

local window = CreateWindow("Vornek post effects", 0, 0, 800, 600, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CENTER)
local framebuffer = CreateFramebuffer(window)
local world = CreateWorld()
world:SetAmbientLight(0.3, 0.3, 0.3)

local camera = CreateCamera(world)
camera:SetClearColor(0.1, 0.1, 0.12, 1)
camera:SetPosition(0, 0, -4)

local sun = CreateDirectionalLight(world)
sun:SetRotation(35, 25, 0)

-- A surface without a material of its own takes the engine's default, a mid grey that halves the colour set on it;
-- a white material shows each colour as it is set.
local white = CreateMaterial()

-- A row of coloured boxes to look at.
local colours = {{1, 0.2, 0.2}, {0.2, 1, 0.2}, {0.2, 0.4, 1}}
local boxes = {}
for n, colour in ipairs(colours) do
    local box = CreateBox(world)
    box:SetPosition((n - 2) * 1.8, 0, 0)
    box:SetColor(colour[1], colour[2], colour[3])
    box:SetMaterial(white)
    boxes[n] = box
end

-- The effects ship with the engine as small files naming their shaders ("Shaders/" in the build folder).
for _, path in ipairs({"Shaders/Blur.fx", "Shaders/Grade.fx"}) do
    local effect = LoadPostEffect(path)
    if effect == nil then
        Print("Error: The post effect " .. path .. " could not be loaded.")
        return
    end
    camera:AddPostEffect(effect)
end

while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    for _, box in ipairs(boxes) do
        box:Turn(1, 1, 0)
    end
    world:Update()
    world:Render(framebuffer)
end
