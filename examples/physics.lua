-- Physics: a stack of boxes falls and topples, a door swings on a hinge joint, and a player controller (a
-- capsule that walks, the way a game's character does) walks into the pile.
-- Run with: scripts/run.sh examples/physics.lua   (Escape or closing the window ends it)

local window = CreateWindow("Vornek physics", 0, 0, 800, 600, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CENTER)
local framebuffer = CreateFramebuffer(window)
local world = CreateWorld()
world:SetAmbientLight(0.25, 0.25, 0.3)

local camera = CreateCamera(world)
camera:SetClearColor(0.2, 0.25, 0.3, 1)
camera:SetPosition(0, 6, -12)
camera:SetRotation(22, 0, 0)

local sun = CreateDirectionalLight(world)
sun:SetRotation(55, 30, 0)

-- A surface without a material of its own takes the engine's default, a mid grey that halves the colour set on it;
-- a white material shows each colour as it is set.
local white = CreateMaterial()

-- The floor: a box of mass 0, so it never moves (bodies with a mass above 0 fall and collide).
local floor = CreateBox(world, 20, 1, 20)
floor:SetPosition(0, -0.5, 0)
floor:SetColor(0.6, 0.6, 0.6)
floor:SetMaterial(white)

-- A leaning stack of boxes: each one a little to the side of the one below, so the stack falls over.
for level = 0, 5 do
    local box = CreateBox(world)
    box:SetPosition(level * 0.2 - 2, 0.5 + level * 1.05, 0)
    box:SetColor(0.9, 0.5 - level * 0.06, 0.2)
    box:SetMaterial(white)
    box:SetMass(1)
end

-- A door: a thin box joined to a fixed post by a hinge whose pin points up (0, 1, 0), so it swings sideways.
local post = CreateBox(world, 0.2, 3, 0.2)
post:SetPosition(3, 1.5, 0)
local door = CreateBox(world, 2, 2.6, 0.1)
door:SetPosition(4.1, 1.5, 0)
door:SetColor(0.4, 0.6, 0.9)
door:SetMaterial(white)
door:SetMass(2)
CreateHingeJoint(Vec3(3.1, 1.5, 0), Vec3(0, 1, 0), post, door)
-- A push to start it swinging.
door:AddForce(0, 0, 300)

-- The player: its physics mode makes it an upright capsule that walks where SetInput sends it and never tips over.
local player = CreateCylinder(world, 0.8, 1.8)
player:SetPosition(-2, 0.9, -6)
player:SetColor(0.3, 0.8, 0.4)
player:SetMaterial(white)
player:SetPhysicsMode(PHYSICS_PLAYER)
player:SetMass(1)

while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    -- Walk straight ahead (angle 0, the +z direction) at 3 units a second.
    player:SetInput(0, 3)
    world:Update()
    world:Render(framebuffer)
end
