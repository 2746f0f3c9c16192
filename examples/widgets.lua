-- Widgets: an interface of buttons, a check box, a slider, a text field, a list and a progress bar, drawn by
-- the renderer into the window the way a game draws its menus, and answering the mouse and keyboard.
-- Run with: scripts/run.sh examples/widgets.lua   (Escape or closing the window ends it)

local window = CreateWindow("Vornek widgets", 0, 0, 800, 600, GetDisplays()[1], WINDOW_TITLEBAR | WINDOW_CENTER)
local framebuffer = CreateFramebuffer(window)
local world = CreateWorld()

-- An interface in a world is made of sprites; an orthographic camera centred on the window's middle shows them
-- one unit a pixel, with (0, 0) at the top left as the widgets count.
local font = LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
local size = framebuffer.size
local ui = CreateInterface(world, font, size)
local camera = CreateCamera(world, PROJECTION_ORTHOGRAPHIC)
camera:SetPosition(size.x * 0.5, size.y * 0.5, 0)

-- A panel holds the settings; widgets are placed in their parent's space.
local panel = CreatePanel(200, 90, 400, 420, ui.background, PANEL_BORDER)
local title = CreateLabel("Settings", 20, 12, 360, 34, panel, LABEL_CENTER)
title:SetFontScale(1.5)

local sound = CreateButton("Sound", 20, 64, 160, 24, panel, BUTTON_CHECKBOX)
sound:SetState(WIDGETSTATE_SELECTED)

CreateLabel("Volume", 20, 104, 80, 24, panel, LABEL_MIDDLE)
local volume = CreateSlider(110, 104, 270, 24, panel, SLIDER_TRACKBAR)
volume:SetRange(0, 10)
volume:SetValue(7)

CreateLabel("Name", 20, 144, 80, 24, panel, LABEL_MIDDLE)
local name = CreateTextField(110, 144, 270, 24, panel)
name:SetText("Player one")

local levels = CreateListBox(20, 184, 360, 110, panel)
for _, level in ipairs({"Forest", "Harbour", "Mountain pass", "Castle"}) do
    levels:AddItem(level)
end
levels:SelectItem(2)

local loading = CreateProgressBar(20, 310, 360, 20, panel)
local presses = CreateLabel("Not pressed yet", 20, 344, 220, 24, panel, LABEL_MIDDLE)
local start = CreateButton("Start", 260, 344, 120, 28, panel)

local frame = 0
local pressed = 0
while not window:Closed() and not window:KeyHit(KEY_ESCAPE) do
    -- The window's events go to the interface, which turns clicks and keys into widget events. (Printing in
    -- this loop would post a print event each time, and the loop would never empty the queue.)
    while PeekEvent() do
        local event = WaitEvent()
        ui:ProcessEvent(event)
        if event.id == EVENT_WIDGETACTION and event.source == start then
            pressed = pressed + 1
            presses:SetText("Pressed " .. pressed .. " times")
        end
    end
    frame = frame + 1
    loading:SetProgress((frame % 120) / 120)
    world:Update()
    world:Render(framebuffer)
end
