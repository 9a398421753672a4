/*
 * Two ways of bringing the four-colour plane into an SDL window, behind one interface. The surface
 * variant scales changed rows straight into the window's memory and remembers the surface's
 * address and size to notice when everything must be set up again. The renderer variant keeps the
 * plane unscaled in a texture, uploads changed rows to it and has SDL scale the full picture at
 * each present. Both take the picture's place from picturePlacement, and both widen the caller's
 * changed rows to the whole plane when their own copy has been lost.
 */
#include "platform/window/window_picture.h"

#include <array>
#include <vector>

namespace talmiro {

namespace {

// Turns the palette's 0xRRGGBB values into pixel values of the given format, so that the scaler
// can store them without converting. The result fits only surfaces of that format and must be made
// anew when the format may have changed.
std::array<std::uint32_t, 4> mappedPalette(const SDL_PixelFormat* format) {
    std::array<std::uint32_t, 4> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint32_t rgb = kPaletteRgb[i];
        colours[i] = SDL_MapRGB(format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    return colours;
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// Draws in software. The surface belongs to the window and may be replaced by SDL after a resize,
// so show asks for it each time and uses the stored pointer for comparison alone, without
// following it.
class SurfacePicture final : public WindowPicture {
public:
    explicit SurfacePicture(SDL_Window* window) : window_(window) {}

    void show(const ShownPlane& plane, RowSpan changed, bool whole) override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) {
            return;
        }
        // The size is compared as well as the address, since a new surface can be allocated where
        // the old one was.
        if (surface != surface_ || surface->w != width_ || surface->h != height_) {
            // A new surface (the window changed its size) starts with nothing on it.
            shadow_.reset();
            if (surface->format->BytesPerPixel != 4) {
                // Drawn in 32 bits and converted by SDL on the way to the window.
                shadow_.reset(SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32,
                                                             SDL_PIXELFORMAT_RGB888));
                if (!shadow_) {
                    // The stored surface and size are still the old ones here, so the next call
                    // comes through this setup again and draws everything.
                    return;
                }
            }
            surface_ = surface;
            width_ = surface->w;
            height_ = surface->h;
            scaler_ = PictureScaler(picturePlacement(width_, height_));
            // The colours must match the surface that is drawn on, which is the shadow when there
            // is one.
            colours_ = mappedPalette(shadow_ ? shadow_->format : surface->format);
            whole = true;
        }
        if (!whole && changed.empty()) {
            return;
        }
        SDL_Surface* drawn = shadow_ ? shadow_.get() : surface;
        if (SDL_MUSTLOCK(drawn) && SDL_LockSurface(drawn) != 0) {
            return;
        }
        // SDL gives the pitch in bytes and the target counts in 32-bit pixels: a pitch of 2560 is
        // 640 pixels. Rows may be padded, so the width cannot stand in for it. The shadow ensures
        // four bytes per pixel here.
        const PixelTarget target{static_cast<std::uint32_t*>(drawn->pixels), drawn->w, drawn->h,
                                 drawn->pitch / 4};
        if (whole) {
            // The picture covers its place; only the margins need the background.
            fillMargins(target, scaler_.place(), colours_[ColourBackground]);
            changed = {0, kPlaneHeight};
        }
        scaler_.draw(plane, changed, colours_, target);
        if (SDL_MUSTLOCK(drawn)) {
            SDL_UnlockSurface(drawn);
        }
        const PictureRect& place = scaler_.place();
        const RowSpan rows = scaler_.targetRows(changed);
        // A partial update covers just the window rows that the changed plane rows scale to,
        // across the picture's width; a whole one includes the margins.
        SDL_Rect area = whole ? SDL_Rect{0, 0, width_, height_}
                              : SDL_Rect{place.x, rows.first, place.width, rows.end - rows.first};
        if (shadow_) {
            // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so
            // it gets a copy and area stays intact for the window update below.
            SDL_Rect copy = area;
            SDL_BlitSurface(shadow_.get(), &area, surface, &copy);
        }
        if (whole) {
            SDL_UpdateWindowSurface(window_);
        } else {
            SDL_UpdateWindowSurfaceRects(window_, &area, 1);
        }
    }

private:
    SDL_Window* window_;
    SDL_Surface* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<SDL_Surface, SurfaceDeleter> shadow_;
    std::array<std::uint32_t, 4> colours_{};
    PictureScaler scaler_;
};

struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

// Draws through SDL's renderer. Changed rows limit only the upload to the texture; the window is
// cleared and composed completely each time, because a renderer's back buffer need not keep its
// content after a present.
class RendererPicture final : public WindowPicture {
public:
    bool open(SDL_Window* window, std::string& error) {
        // No vsync: a present must never hold up input.
        renderer_.reset(SDL_CreateRenderer(window, -1, 0));
        if (!renderer_) {
            renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
        }
        if (renderer_) {
            makeTexture();
        }
        // Without a renderer no texture was made, so this one test covers both failures.
        if (!texture_) {
            error = std::string("talmiro: cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    void show(const ShownPlane& plane, RowSpan changed, bool whole) override {
        if (!texture_) {
            return;
        }
        if (textureLost_) {
            // A fresh texture has undefined content, so rows the caller thinks are already shown
            // must be uploaded too.
            changed = {0, kPlaneHeight};
            textureLost_ = false;
        }
        if (!changed.empty()) {
            std::vector<std::uint32_t> rows(static_cast<std::size_t>(changed.end - changed.first) *
                                            kPlaneWidth);
            for (int y = changed.first; y < changed.end; ++y) {
                const std::uint8_t* source = plane.row(y);
                // The buffer holds the changed rows only: for rows 8 to 15, row 10 starts at 2 *
                // kPlaneWidth.
                std::uint32_t* line = rows.data() + (y - changed.first) * kPlaneWidth;
                for (int x = 0; x < kPlaneWidth; ++x) {
                    // The mask keeps the index within the four colours, and the top byte makes the
                    // pixel opaque in ARGB8888.
                    line[x] = 0xFF000000u | kPaletteRgb[source[x] & 3];
                }
            }
            const SDL_Rect area{0, changed.first, kPlaneWidth, changed.end - changed.first};
            SDL_UpdateTexture(texture_.get(), &area, rows.data(), kPlaneWidth * 4);
        } else if (!whole) {
            return;
        }
        SDL_Renderer* renderer = renderer_.get();
        const std::uint32_t background = kPaletteRgb[ColourBackground];
        SDL_SetRenderDrawColor(renderer, (background >> 16) & 0xFF, (background >> 8) & 0xFF,
                               background & 0xFF, 0xFF);
        SDL_RenderClear(renderer);
        int width = 0;
        int height = 0;
        // The output size is in pixels, which can differ from the window's size on a high-density
        // display.
        SDL_GetRendererOutputSize(renderer, &width, &height);
        const PictureRect place = picturePlacement(width, height);
        const SDL_Rect target{place.x, place.y, place.width, place.height};
        SDL_RenderCopy(renderer, texture_.get(), nullptr, &target);
        SDL_RenderPresent(renderer);
    }

    void deviceReset() override { makeTexture(); }

private:
    void makeTexture() {
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, kPlaneWidth, kPlaneHeight));
        if (texture_) {
            SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
        }
        // Set even when creation failed; show then returns early for want of a texture.
        textureLost_ = true;
    }

    // Declared before the texture so that it is destroyed after it: destroying a renderer frees
    // its textures, and the texture's deleter would then act on a freed one.
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    bool textureLost_ = true;
};

}  // namespace

std::unique_ptr<WindowPicture> makeSurfacePicture(SDL_Window* window) {
    // Only tests that a surface can be had; the picture fetches it itself at each show.
    if (SDL_GetWindowSurface(window) == nullptr) {
        return nullptr;
    }
    return std::make_unique<SurfacePicture>(window);
}

std::unique_ptr<WindowPicture> makeRendererPicture(SDL_Window* window, std::string& error) {
    auto picture = std::make_unique<RendererPicture>();
    if (!picture->open(window, error)) {
        return nullptr;
    }
    return picture;
}

}  // namespace talmiro
