-- Navigation: a navigation mesh is built from the scene's floor and walls (where a character can stand and
-- walk), and an agent on it finds its way round a wall to a goal. A cylinder rides on the agent to show it.
-- Run with: scripts/run.sh examples/navigation.lua   (Escape or closing the window ends it)

local window = CreateWindow("Vornek navigation", 0, 0, 800, 600, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CENTER)
local framebuffer = CreateFramebuffer(window)
local world = CreateWorld()
world:SetAmbientLight(0.45, 0.45, 0.5)

local camera = CreateCamera(world)
camera:SetClearColor(0.2, 0.2, 0.25, 1)
camera:SetPosition(0, 17, -11)
camera:SetRotation(58, 0, 0)

local sun = CreateDirectionalLight(world)
sun:SetRotation(60, 20, 0)

-- A surface without a material of its own takes the engine's default, a mid grey that halves the colour set on it;
-- a white material shows each colour as it is set.
local white = CreateMaterial()

-- The floor, and a long wall across the middle with a way round at its right end. Models are obstacles of
-- navigation meshes: their colliders' surfaces are where agents walk, and what they walk round.
local floor = CreateBox(world, 24, 1, 24)
floor:SetPosition(0, -0.5, 0)
floor:SetColor(0.55, 0.55, 0.5)
floor:SetMaterial(white)
local wall = CreateBox(world, 16, 2, 1)
wall:SetPosition(-3, 1, 0)
wall:SetColor(0.7, 0.4, 0.3)
wall:SetMaterial(white)

-- The goal: a flag that is not an obstacle (it would cut a hole into the mesh where the agent must arrive).
local goal = Vec3(-6, 0, 6)
local flag = CreateSphere(world, 0.4)
flag:SetNavObstacle(false)
flag:SetPosition(goal.x, 0.4, goal.z)
flag:SetColor(1, 0.9, 0.2)
flag:SetMaterial(white)

-- The mesh: 4 x 4 tiles of 8 units round the origin, up to 20 units high. Build reads the scene as it is now.
local mesh = CreateNavMesh(world, 20, 4, 4)
mesh:Build()

-- The agent starts in front of the wall and is sent to the point behind it; it plans a path round the end.
local agent = CreateNavAgent(mesh)
agent:SetPosition(-6, 0, -6)
agent:SetMaxSpeed(4)
agent:Navigate(goal)

-- The marker rides on the agent. An entity attached to an agent moves with it and is never an obstacle, so it
-- does not cut the mesh under the agent's feet (a model moved by hand onto the agent every frame would).
local marker = CreateCylinder(world, 0.8, 1.6)
marker:SetColor(0.3, 0.8, 0.4)
marker:SetMaterial(white)
marker:SetPosition(0, 0.8, 0)
marker:Attach(agent)

while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    -- World:Update steps the navigation meshes' agents along their paths.
    world:Update()
    world:Render(framebuffer)
end
