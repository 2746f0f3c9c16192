-- Scene files: a small scene is made in code, saved as a scene file, and loaded into a second world, which is
-- the one shown. The loaded entities are live: the script finds them by name and turns them. A scene file holds
-- brushes (level geometry) whole, and models by the path of their model file; a model made in code (CreateBox)
-- would come back without its geometry.
-- Run with: scripts/run.sh examples/scenefile.lua   (Escape or closing the window ends it)

-- Pictures (the glTF box's PNG texture) are read by the picture plug-in built beside the console.
local pictures = LoadPlugin("FITextureLoader")

local window = CreateWindow("Vornek scene file", 0, 0, 800, 600, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CENTER)
local framebuffer = CreateFramebuffer(window)

-- The scene to save: a floor, a ring of coloured boxes round a tall textured box, and a sun.
local made = CreateWorld()
made:SetAmbientLight(0.35, 0.35, 0.4)
local map = CreateMap()
local floor = CreateBoxBrush(made, 14, 0.5, 14)
floor:SetPosition(0, -0.25, 0)
floor:SetColor(0.5, 0.55, 0.5)
local pillar = LoadModel(made, "/usr/share/assimp/models/glTF2/BoxTextured-glTF/BoxTextured.gltf")
if pillar == nil then
    Print("Error: The textured box sample is missing (Debian package assimp-testmodels).")
    return
end
pillar:SetScale(1.2, 3, 1.2)
pillar:SetPosition(0, 1.5, 0)
pillar.name = "pillar"
-- The ring is a pivot with the boxes as its kids; a file keeps the kids inside their parent.
local ring = CreatePivot(made)
ring.name = "ring"
for n = 0, 7 do
    local angle = n * 45
    local box = CreateBoxBrush(made)
    box:SetParent(ring)
    box:SetPosition(4 * math.sin(math.rad(angle)), 0.5, 4 * math.cos(math.rad(angle)))
    box:SetColor(0.5 + 0.5 * math.sin(math.rad(angle)), 0.4, 0.5 + 0.5 * math.cos(math.rad(angle)))
end
local sun = CreateDirectionalLight(made)
sun:SetRotation(50, 30, 0)
-- A map saves its top-level entities (and their kids, inside them).
map.entities = {floor, pillar, ring, sun}

-- A file in the temporary folder (os.tmpname makes an empty file to reserve the name; the scene goes beside it).
local reserved = os.tmpname()
local file = reserved .. ".json"
if not map:Save(file) then
    error("the scene could not be saved to " .. file)
end

-- Loading the file into another world makes every entity again, with its kids, places, colours and names.
local world = CreateWorld()
local loaded = LoadMap(world, file)
os.remove(file)
os.remove(reserved)
if not loaded then
    error("the scene file could not be loaded")
end
-- The world's own settings (its ambient light) travel with the file as well.
local camera = CreateCamera(world)
camera:SetClearColor(0.15, 0.2, 0.3, 1)
camera:SetPosition(0, 7, -10)
camera:SetRotation(35, 0, 0)

local turning
for _, entity in ipairs(loaded.entities) do
    if entity.name == "ring" then
        turning = entity
    end
end

while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    turning:Turn(0, 1, 0)
    world:Update()
    world:Render(framebuffer)
end
