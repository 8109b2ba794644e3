// The fake DirectDraw: the objects the presentation path uses, with the methods it calls; every
// other method answers DDERR_UNSUPPORTED.
#include "tests/windows/fake_ddraw.h"
#include "video/video_win32.h"

// Acts as the display driver for tests: dx_create hands out a Draw, which makes the clippers and
// surfaces, and the surfaces report to this one global. Control runs the other way too: a test
// sets `taken`, `mode` or `bpp` here, and surfaces that already exist see a change of the first
// two at their next call. Each object starts with one reference, which belongs to whoever receives
// it, and deletes itself at the last Release. The counters and rectangle lists only grow here, so
// a test that wants exact numbers must start from a fresh FakeDisplay.
FakeDisplay fake;

namespace {

constexpr HRESULT NO = DDERR_UNSUPPORTED;

struct Surface final : IDirectDrawSurface {
    LONG refs = 1;
    // The display mode at creation. A surface made in mode 0 is lost once fake.mode is 1, and
    // Restore leaves this value alone, so it cannot adopt the new mode.
    int mode = fake.mode;
    // The depth is copied too: changing fake.bpp affects only surfaces made afterwards, so format
    // and pitch stay consistent for this one.
    DWORD bpp = fake.bpp, width, height;
    bool primary;
    // The back buffer of a flipping primary, or null. This pointer owns one reference, dropped
    // when the primary dies.
    Surface *attached = nullptr;
    std::vector<uint8_t> pixels;
    Surface(DWORD w, DWORD h, bool is_primary) : width(w), height(h), primary(is_primary) {
        // Four bytes a pixel whatever the depth, zero-filled: enough for 32 bits, and twice what
        // 16 bits need.
        pixels.resize(size_t(w) * h * 4);
    }
    // Worked out at each call, not stored: clearing fake.taken makes the surface usable again at
    // once, while a mode mismatch persists.
    bool lost() const { return fake.taken || mode != fake.mode; }

    STDMETHOD(QueryInterface)(REFIID, void **) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return ULONG(++refs); }
    STDMETHOD_(ULONG, Release)() override {
        // The count is copied because `refs` no longer exists after `delete this`.
        LONG left = --refs;
        if (left == 0) {
            // Only the primary's own reference goes; a back buffer that a caller obtained through
            // GetAttachedSurface lives until that caller releases it.
            if (attached) attached->Release();
            delete this;
        }
        return ULONG(left);
    }
    STDMETHOD(AddAttachedSurface)(LPDIRECTDRAWSURFACE) override { return NO; }
    STDMETHOD(AddOverlayDirtyRect)(LPRECT) override { return NO; }
    STDMETHOD(Blt)(LPRECT target, LPDIRECTDRAWSURFACE, LPRECT source, DWORD, LPDDBLTFX) override {
        // A blit on a lost surface leaves no trace: neither the counter nor the rectangle lists
        // change.
        if (lost()) return DDERR_SURFACELOST;
        fake.blits++;
        // No pixels are copied, only the rectangles, so both pointers must be non-null. Entry n of
        // blit_sources and entry n of blit_targets describe the same blit.
        fake.blit_sources.push_back(*source);
        fake.blit_targets.push_back(*target);
        return DD_OK;
    }
    STDMETHOD(BltBatch)(LPDDBLTBATCH, DWORD, DWORD) override { return NO; }
    STDMETHOD(BltFast)(DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD) override { return NO; }
    STDMETHOD(DeleteAttachedSurface)(DWORD, LPDIRECTDRAWSURFACE) override { return NO; }
    STDMETHOD(EnumAttachedSurfaces)(LPVOID, LPDDENUMSURFACESCALLBACK) override { return NO; }
    STDMETHOD(EnumOverlayZOrders)(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK) override { return NO; }
    STDMETHOD(Flip)(LPDIRECTDRAWSURFACE, DWORD) override {
        if (lost()) return DDERR_SURFACELOST;
        fake.flips++;
        return DD_OK;
    }
    STDMETHOD(GetAttachedSurface)(LPDDSCAPS, LPDIRECTDRAWSURFACE *out) override {
        if (!attached) return DDERR_NOTFOUND;
        // The caller gets a reference of its own, as COM requires, and must release it.
        attached->AddRef();
        *out = attached;
        return DD_OK;
    }
    STDMETHOD(GetBltStatus)(DWORD) override { return NO; }
    STDMETHOD(GetCaps)(LPDDSCAPS) override { return NO; }
    STDMETHOD(GetClipper)(LPDIRECTDRAWCLIPPER *) override { return NO; }
    STDMETHOD(GetColorKey)(DWORD, LPDDCOLORKEY) override { return NO; }
    STDMETHOD(GetDC)(HDC *) override { return NO; }
    STDMETHOD(GetFlipStatus)(DWORD) override { return NO; }
    STDMETHOD(GetOverlayPosition)(LPLONG, LPLONG) override { return NO; }
    STDMETHOD(GetPalette)(LPDIRECTDRAWPALETTE *) override { return NO; }
    STDMETHOD(GetPixelFormat)(LPDDPIXELFORMAT format) override {
        format->dwFlags = DDPF_RGB;
        format->dwRGBBitCount = bpp;
        // Any depth other than 32 is described as 5-6-5: red in the top five bits (0xF800), green
        // in the middle six, blue in the low five.
        format->dwRBitMask = bpp == 32 ? 0xFF0000 : 0xF800;
        format->dwGBitMask = bpp == 32 ? 0x00FF00 : 0x07E0;
        format->dwBBitMask = bpp == 32 ? 0x0000FF : 0x001F;
        format->dwRGBAlphaBitMask = 0;
        return DD_OK;
    }
    STDMETHOD(GetSurfaceDesc)(LPDDSURFACEDESC) override { return NO; }
    STDMETHOD(Initialize)(LPDIRECTDRAW, LPDDSURFACEDESC) override { return NO; }
    STDMETHOD(IsLost)() override { return lost() ? DDERR_SURFACELOST : DD_OK; }
    STDMETHOD(Lock)(LPRECT, LPDDSURFACEDESC desc, DWORD, HANDLE) override {
        // Counted before the check for loss, unlike blits and flips, so `locks` includes failed
        // attempts.
        fake.locks++;
        if (lost()) return DDERR_SURFACELOST;
        desc->lpSurface = pixels.data();
        // Bytes per row with no padding: a 640-pixel row is 2560 bytes at 32 bits and 1280 at 16.
        // Only the pointer and the pitch are filled in, and the pointer is to the top left pixel
        // whatever rectangle is asked for.
        desc->lPitch = LONG(width * bpp / 8);
        return DD_OK;
    }
    STDMETHOD(ReleaseDC)(HDC) override { return NO; }
    STDMETHOD(Restore)() override {
        // Failed attempts count as well, so a test can see how often the caller retries.
        fake.restores++;
        // The mode is tested first: a surface from an earlier mode answers DDERR_WRONGMODE even
        // while the display is taken, which tells the caller to make new surfaces and not to wait.
        if (mode != fake.mode) return DDERR_WRONGMODE;
        return fake.taken ? DDERR_NOEXCLUSIVEMODE : DD_OK;
    }
    STDMETHOD(SetClipper)(LPDIRECTDRAWCLIPPER) override { return DD_OK; }
    STDMETHOD(SetColorKey)(DWORD, LPDDCOLORKEY) override { return NO; }
    STDMETHOD(SetOverlayPosition)(LONG, LONG) override { return NO; }
    STDMETHOD(SetPalette)(LPDIRECTDRAWPALETTE) override { return NO; }
    STDMETHOD(Unlock)(LPVOID) override { return DD_OK; }
    STDMETHOD(UpdateOverlay)(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDOVERLAYFX) override {
        return NO;
    }
    STDMETHOD(UpdateOverlayDisplay)(DWORD) override { return NO; }
    STDMETHOD(UpdateOverlayZOrder)(DWORD, LPDIRECTDRAWSURFACE) override { return NO; }
};

// Keeps no window and no clip list; SetHWnd just succeeds. Surface::SetClipper takes no reference
// either, so the caller's own Release can delete the clipper while it is still set on a surface.
struct Clipper final : IDirectDrawClipper {
    LONG refs = 1;
    STDMETHOD(QueryInterface)(REFIID, void **) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return ULONG(++refs); }
    STDMETHOD_(ULONG, Release)() override {
        LONG left = --refs;
        if (left == 0) delete this;
        return ULONG(left);
    }
    STDMETHOD(GetClipList)(LPRECT, LPRGNDATA, LPDWORD) override { return NO; }
    STDMETHOD(GetHWnd)(HWND *) override { return NO; }
    STDMETHOD(Initialize)(LPDIRECTDRAW, DWORD) override { return NO; }
    STDMETHOD(IsClipListChanged)(WINBOOL *) override { return NO; }
    STDMETHOD(SetClipList)(LPRGNDATA, DWORD) override { return NO; }
    STDMETHOD(SetHWnd)(DWORD, HWND) override { return DD_OK; }
};

// One object serves as IDirectDraw and IDirectDraw2: the path calls only QueryInterface and
// Release through IDirectDraw, which sit at the same places in both.
struct Draw final : IDirectDraw2 {
    LONG refs = 1;
    // Every interface asked for is answered with this same object, whatever the identifier, and
    // each answer adds a reference to be released.
    STDMETHOD(QueryInterface)(REFIID, void **out) override {
        AddRef();
        *out = static_cast<IDirectDraw2 *>(this);
        return DD_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ULONG(++refs); }
    STDMETHOD_(ULONG, Release)() override {
        LONG left = --refs;
        if (left == 0) delete this;
        return ULONG(left);
    }
    STDMETHOD(Compact)() override { return NO; }
    STDMETHOD(CreateClipper)(DWORD, LPDIRECTDRAWCLIPPER *out, IUnknown *) override {
        *out = new Clipper;
        return DD_OK;
    }
    STDMETHOD(CreatePalette)(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE *, IUnknown *) override {
        return NO;
    }
    STDMETHOD(CreateSurface)(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE *out, IUnknown *) override {
        // While the display is taken nothing is made: `out` is left unwritten and `primaries` does
        // not count the attempt.
        if (fake.taken) return DDERR_NOEXCLUSIVEMODE;
        if (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) {
            fake.primaries++;
            // The size is fixed at 640 x 480 because the description's width and height are read
            // only for the other surfaces.
            auto *primary = new Surface(640, 480, true);
            // A flipping primary gets exactly one back buffer, whatever count the description asks
            // for; without this flag GetAttachedSurface answers DDERR_NOTFOUND.
            if (desc->ddsCaps.dwCaps & DDSCAPS_FLIP)
                primary->attached = new Surface(640, 480, false);
            *out = primary;
        } else {
            *out = new Surface(desc->dwWidth, desc->dwHeight, false);
        }
        return DD_OK;
    }
    STDMETHOD(DuplicateSurface)(LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE *) override { return NO; }
    STDMETHOD(EnumDisplayModes)(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMMODESCALLBACK) override {
        return NO;
    }
    STDMETHOD(EnumSurfaces)(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMSURFACESCALLBACK) override {
        return NO;
    }
    STDMETHOD(FlipToGDISurface)() override { return NO; }
    STDMETHOD(GetCaps)(LPDDCAPS, LPDDCAPS) override { return NO; }
    STDMETHOD(GetDisplayMode)(LPDDSURFACEDESC) override { return NO; }
    STDMETHOD(GetFourCCCodes)(LPDWORD, LPDWORD) override { return NO; }
    STDMETHOD(GetGDISurface)(LPDIRECTDRAWSURFACE *) override { return NO; }
    STDMETHOD(GetMonitorFrequency)(LPDWORD) override { return NO; }
    STDMETHOD(GetScanLine)(LPDWORD) override { return NO; }
    STDMETHOD(GetVerticalBlankStatus)(WINBOOL *) override { return NO; }
    STDMETHOD(Initialize)(GUID *) override { return NO; }
    STDMETHOD(RestoreDisplayMode)() override { return NO; }
    STDMETHOD(SetCooperativeLevel)(HWND, DWORD) override { return DD_OK; }
    // Succeeds without touching fake.mode or fake.bpp: existing surfaces are lost only when the
    // test changes the mode itself.
    STDMETHOD(SetDisplayMode)(DWORD, DWORD, DWORD, DWORD, DWORD) override { return DD_OK; }
    STDMETHOD(WaitForVerticalBlank)(DWORD, HANDLE) override { return NO; }
    STDMETHOD(GetAvailableVidMem)(LPDDSCAPS, LPDWORD, LPDWORD) override { return NO; }
};

} // namespace

// The new object's single reference passes to the caller. The cast reinterprets the pointer
// because the two interfaces are separate types, neither derived from the other.
bool dx_create(IDirectDraw **out) {
    *out = reinterpret_cast<IDirectDraw *>(static_cast<IDirectDraw2 *>(new Draw));
    return true;
}
