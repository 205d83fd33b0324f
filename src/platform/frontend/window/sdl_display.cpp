// SDL window, renderer and texture.
#include "platform/frontend/window/sdl_display.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pc::window {
namespace {

constexpr int kDefaultRefreshHz = 60;

// Texture pixels as 32-bit words, the renderers' native layout, so an update
// is a copy rather than a conversion inside SDL.
constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_XRGB8888;

}  // namespace

std::unique_ptr<SdlDisplay> SdlDisplay::Open(const DisplayOptions& options, std::string& error) {
  // Presenting is not tied to the monitor's refresh: a movie runs as fast as
  // pictures decode, and the front end decides how often to present.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Keep the desktop's compositor, which shows each presented frame whole.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The software renderer by default (SDL_RENDER_DRIVER still chooses):
  // the display is at most 720 x 480 pixels of two to sixteen colours,
  // which the processor scales in about a millisecond; it needs no GL
  // driver (remote X, virtual machines) and samples nearest neighbour the
  // same everywhere. Its window surface goes to the desktop as it is
  // (X11 shared memory), not through a GL texture.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  // Before SDL opens its X connections, so that its own handler passes
  // errors on to this one.
  InstallXErrorHandler();
  std::unique_ptr<SdlDisplay> display(new SdlDisplay());
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no window can be opened: ") + SDL_GetError();
    return nullptr;
  }
  display->video_open_ = true;
  display->hidden_only_ = options.hidden;

  Size size = options.size;
  if (size.width <= 0 || size.height <= 0) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
      usable = SDL_Rect{0, 0, raster::kBaseWindow.width, raster::kBaseWindow.height};
    size = raster::StartWindowSize(Size{usable.w, usable.h});
  }
  display->window_ =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       size.width, size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (display->window_ == nullptr) {
    error = std::string("no window can be opened: ") + SDL_GetError();
    return nullptr;
  }
  display->window_id_ = SDL_GetWindowID(display->window_);
  display->renderer_ = SDL_CreateRenderer(display->window_, -1, 0);
  if (display->renderer_ == nullptr) {
    error = std::string("the window cannot be drawn in: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(display->window_, 160, 120);
  display->x11_wait_ = X11EventWait::For(display->window_);
  return display;
}

SdlDisplay::~SdlDisplay() {
  // The window never waited through SDL on X11, so no wake-up message is on
  // its way to it (x11_host.h); should one still arrive after the window is
  // gone, the guard turns the error into a line on standard error.
  const TeardownGuard guard;
  x11_wait_.reset();
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (video_open_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int SdlDisplay::WaitEvent(SDL_Event& event, int timeout_ms) {
  if (x11_wait_ != nullptr) return x11_wait_->Wait(event, timeout_ms);
  return timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
}

void SdlDisplay::Show() {
  if (hidden_only_) return;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
}

void SdlDisplay::Hide() { SDL_HideWindow(window_); }

void SdlDisplay::ToggleFullScreen() {
  full_screen_ = !full_screen_;
  SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // In full screen the keyboard is the PC's alone, so that the keys a
  // desktop keeps for itself (Alt-F4, Ctrl-F1...) reach the program; F11
  // gives them back.
  SDL_SetWindowKeyboardGrab(window_, full_screen_ ? SDL_TRUE : SDL_FALSE);
}

void SdlDisplay::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void SdlDisplay::Flash() {
  if (!hidden_only_) SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY);
}

void SdlDisplay::Draw(const Frame& frame, const Rect& changed, Frame* read_back) {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  const Size output = OutputSize();
  const Size picture{frame.width, frame.height};
  const raster::Scaling scaling =
      raster::SharpScaling(picture, frame.aspect_x, frame.aspect_y, output);
  const Rect place = scaling.place;
  if (place.width <= 0 || place.height <= 0) {
    SDL_RenderClear(renderer_);
  } else {
    // Only the letterbox bars are cleared; the picture covers the rest.
    const std::array<SDL_Rect, 4> bars = {{
        {0, 0, output.width, place.y},
        {0, place.y + place.height, output.width, output.height - place.y - place.height},
        {0, place.y, place.x, place.height},
        {place.x + place.width, place.y, output.width - place.x - place.width, place.height},
    }};
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
    }
  }
  if (place.width > 0 && place.height > 0) {
    Rect upload = changed;
    if (texture_ == nullptr || texture_size_ != scaling.prescaled ||
        texture_linear_ != scaling.linear) {
      if (texture_ != nullptr) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, kTextureFormat, SDL_TEXTUREACCESS_STREAMING,
                                   scaling.prescaled.width, scaling.prescaled.height);
      texture_size_ = scaling.prescaled;
      texture_linear_ = scaling.linear;
      upload = Rect{0, 0, picture.width, picture.height};
      if (texture_ != nullptr) {
        SDL_SetTextureScaleMode(texture_,
                                scaling.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      }
    }
    upload.width = std::min(upload.width, picture.width - upload.x);
    upload.height = std::min(upload.height, picture.height - upload.y);
    if (texture_ != nullptr && upload.x >= 0 && upload.y >= 0 && upload.width > 0 &&
        upload.height > 0) {
      // The texture holds the picture prescaled: each adapter pixel a block
      // of factor_x x factor_y texture pixels.
      const int fx = scaling.factor_x, fy = scaling.factor_y;
      const SDL_Rect area{upload.x * fx, upload.y * fy, upload.width * fx, upload.height * fy};
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(texture_, &area, &pixels, &pitch) == 0) {
        for (int y = 0; y < upload.height; ++y) {
          const std::uint8_t* in =
              frame.rgb.data() +
              (static_cast<std::size_t>(upload.y + y) * picture.width + upload.x) * 3;
          auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) +
                                                static_cast<std::ptrdiff_t>(y) * fy * pitch);
          for (int x = 0; x < upload.width; ++x, in += 3) {
            const Uint32 colour =
                static_cast<Uint32>(in[0]) << 16 | static_cast<Uint32>(in[1]) << 8 | in[2];
            for (int k = 0; k < fx; ++k) row[x * fx + k] = colour;
          }
          for (int k = 1; k < fy; ++k) {
            std::memcpy(static_cast<std::uint8_t*>(pixels) +
                            static_cast<std::ptrdiff_t>(y * fy + k) * pitch,
                        row, static_cast<std::size_t>(area.w) * sizeof(Uint32));
          }
        }
        SDL_UnlockTexture(texture_);
      }
    }
    const SDL_Rect target{place.x, place.y, place.width, place.height};
    if (texture_ != nullptr) SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  }
  if (read_back != nullptr) {
    std::vector<Uint32> pixels(static_cast<std::size_t>(output.width) * output.height);
    read_back->width = output.width;
    read_back->height = output.height;
    read_back->rgb.assign(pixels.size() * 3, 0);
    if (!pixels.empty() && SDL_RenderReadPixels(renderer_, nullptr, kTextureFormat, pixels.data(),
                                                output.width * 4) == 0) {
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        read_back->rgb[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
        read_back->rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        read_back->rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
      }
    }
  }
  SDL_RenderPresent(renderer_);
}

Size SdlDisplay::OutputSize() const {
  Size size;
  if (SDL_GetRendererOutputSize(renderer_, &size.width, &size.height) != 0) return Size{};
  return size;
}

int SdlDisplay::RefreshMs() const {
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(window_);
  int hz = kDefaultRefreshHz;
  if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
    hz = mode.refresh_rate;
  return std::max(1, 1000 / hz);
}

std::string SdlDisplay::RendererName() const {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) return "";
  return info.name;
}

}  // namespace pc::window
