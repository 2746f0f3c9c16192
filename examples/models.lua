-- A lit, textured glTF model turning, and a skinned model playing its animation, in a window of their own.
-- Run with: scripts/run.sh examples/models.lua   (Escape or closing the window ends it)

local samples = "/usr/share/assimp/models/glTF2/"
-- Pictures (the box's PNG texture) are read by the picture plug-in built beside the console.
local pictures = LoadPlugin("FITextureLoader")

local window = CreateWindow("Vornek models", 0, 0, 800, 600, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CENTER)
local framebuffer = CreateFramebuffer(window)
local world = CreateWorld()
world:SetAmbientLight(0.2, 0.2, 0.2)

local camera = CreateCamera(world)
camera:SetClearColor(0.15, 0.15, 0.2, 1)
camera:SetPosition(0, 1, -4)
camera:SetRotation(10, 0, 0)

local light = CreateDirectionalLight(world)
light:SetRotation(45, 35, 0)

local box = LoadModel(world, samples .. "BoxTextured-glTF/BoxTextured.gltf")
if box == nil then
    Print("Error: The textured box sample is missing (Debian package assimp-testmodels).")
    return
end
box:SetPosition(-1.2, 1, 0)

local skinned = LoadModel(world, samples .. "simple_skin/simple_skin.gltf")
if skinned ~= nil then
    skinned:SetPosition(1.2, 0, 0)
    -- glTF models face +z; the sample's strip is one-sided, so it turns to face the camera.
    skinned:Turn(0, 180, 0)
    skinned:Animate(0)
end

while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    -- About the world's upright axis (the sample's own axes lie on their side), so each side comes round in turn.
    box:Turn(0, 1, 0, true)
    world:Update()
    world:Render(framebuffer)
end
