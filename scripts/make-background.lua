-- Draws the sign-in window's picture (data/client/UI/background.dds): a dark sky with three soft glows and faint
-- contour lines, block-compressed. It is as large as the place the client shows it in (660 x 600), so the first
-- paint copies it without scaling. Run from the source folder with the engine's console:
--   build/ci/client/vornek-console scripts/make-background.lua
local width, height = 660, 600
local picture = CreatePixmap(width, height, TEXTURE_RGBA)

local glows = {
    {x = 0.72, y = 0.30, radius = 0.42, r = 0.16, g = 0.42, b = 0.85, strength = 0.55},
    {x = 0.22, y = 0.78, radius = 0.38, r = 0.00, g = 0.62, b = 0.66, strength = 0.40},
    {x = 0.95, y = 0.92, radius = 0.30, r = 0.48, g = 0.26, b = 0.72, strength = 0.35},
}

local function clamp(value)
    return math.max(0, math.min(1, value))
end

for py = 0, height - 1 do
    local y = py / height
    for px = 0, width - 1 do
        local x = px / width
        -- The sky: deep blue at the top, nearly black below.
        local r = 0.05 - 0.03 * y
        local g = 0.08 - 0.05 * y
        local b = 0.16 - 0.10 * y
        for _, glow in ipairs(glows) do
            local dx, dy = x - glow.x, y - glow.y
            local light = math.exp(-(dx * dx + dy * dy) / (glow.radius * glow.radius)) * glow.strength
            r, g, b = r + glow.r * light, g + glow.g * light, b + glow.b * light
        end
        -- Contour lines of a rolling height field, as on a map of terrain.
        local terrain = math.sin(x * 7.0 + math.sin(y * 5.0) * 1.5) + math.cos(y * 6.0 + math.sin(x * 3.0) * 2.0)
        local band = (terrain * 3.0) % 1.0
        local line = math.max(0, 1 - math.abs(band - 0.5) * 40) * 0.05
        r, g, b = r + line * 0.6, g + line * 0.9, b + line
        picture:WritePixel(px, py, Rgba(math.floor(clamp(r) * 255 + 0.5), math.floor(clamp(g) * 255 + 0.5),
                                        math.floor(clamp(b) * 255 + 0.5), 255))
    end
end

local compressed = picture:Convert(TEXTURE_BC1)
assert(compressed, "block compression failed")
assert(compressed:Save("data/client/UI/background.dds"), "could not save the picture")
print("data/client/UI/background.dds: " .. width .. " x " .. height)
