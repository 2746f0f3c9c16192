-- 3D sound: a speaker plays a looping tone while it flies from left to right past the camera, so the tone
-- pans across the two sides (and fades with distance). A yellow ball shows where the speaker is.
-- The tone is made in code: a wave file written into memory and read back as a sound.
-- Run with: scripts/run.sh examples/sound.lua   (Escape or closing the window ends it)

local window = CreateWindow("Vornek sound", 0, 0, 800, 600, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CENTER)
local framebuffer = CreateFramebuffer(window)
local world = CreateWorld()
-- Full ambient light: the ball needs no lamp to be seen.
world:SetAmbientLight(1, 1, 1)

-- The camera is where the sound is heard from.
local camera = CreateCamera(world)
camera:SetClearColor(0.1, 0.12, 0.2, 1)
camera:SetPosition(0, 0, -6)

-- One second of a 440 Hz tone: a RIFF wave file (16-bit mono at 22050 samples a second).
local function MakeTone()
    local rate, seconds = 22050, 1
    local samples = rate * seconds
    local wave = CreateBufferStream()
    wave:WriteString("RIFF", false)
    wave:WriteInt(36 + samples * 2)
    wave:WriteString("WAVEfmt ", false)
    wave:WriteInt(16)          -- size of the format chunk
    wave:WriteShort(1)         -- plain PCM samples
    wave:WriteShort(1)         -- one channel
    wave:WriteInt(rate)
    wave:WriteInt(rate * 2)    -- bytes a second
    wave:WriteShort(2)         -- bytes a sample
    wave:WriteShort(16)        -- bits a sample
    wave:WriteString("data", false)
    wave:WriteInt(samples * 2)
    for n = 0, samples - 1 do
        wave:WriteShort(math.floor(12000 * math.sin(2 * math.pi * 440 * n / rate)) & 0xFFFF)
    end
    wave:Seek(0)
    return wave
end

-- The speaker needs the machine's sound device. Without one the engine says so ("Error: Failed to initialize sound
-- device.") and the ball flies past in silence.
local speaker = CreateSpeaker()
if speaker ~= nil then
    local tone = LoadSound(MakeTone())
    if tone == nil then
        Print("Error: The tone could not be read as a sound.")
        return
    end
    speaker:SetSound(tone)
    speaker:SetLooping(true)
    speaker:SetRange(30)
    speaker:Play()
else
    Print("No sound device: the ball flies past without its tone.")
end

-- A surface without a material of its own takes the engine's default, a mid grey that halves the colour set on it;
-- a white material shows the colour as it is set.
local ball = CreateSphere(world, 0.5)
ball:SetColor(1, 0.9, 0.2)
ball:SetMaterial(CreateMaterial())

local frame = 0
while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    -- Back and forth between x = -5 and x = 5, once every four seconds (240 frames).
    frame = frame + 1
    local x = 5 * math.sin(frame * 2 * math.pi / 240)
    if speaker ~= nil then
        speaker:SetPosition(Vec3(x, 0, 2))
    end
    ball:SetPosition(x, 0, 2)
    world:Update()
    world:Render(framebuffer)
end
