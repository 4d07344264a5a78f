// Thin OLE objects: reference-counted records for storage, and static pictures that hold a
// bitmap.
#include "platform/ui/ole.h"

#include "platform/ui/ole_internal.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

// IUnknown for one interface, deleted at the last Release.
template <class Interface>
class Counted : public Interface {
public:
    // Answers for IUnknown and for the one interface that Own names. A success adds a reference
    // that the caller must release; a miss sets the result to null.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == Own()) {
            *out = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because refs_ is gone after the delete. The atomic
        // decrement lets just one caller see zero, so the object is deleted once.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual REFIID Own() const = 0;

private:
    // Starts at 1: whoever creates the object holds the first reference, so the functions below
    // hand out new objects without an AddRef.
    std::atomic<ULONG> refs_{1};
};

class ClientSite final : public Counted<IOleClientSite> {
    REFIID Own() const override { return IID_IOleClientSite; }
};

class LockBytes final : public Counted<ILockBytes> {
    REFIID Own() const override { return IID_ILockBytes; }
};

class Storage final : public Counted<IStorage> {
public:
    // Holds its own reference to the bytes until it is destroyed, so the caller may release its
    // own at once. The pointer must not be null; StgCreateDocfileOnILockBytes checks that.
    explicit Storage(ILockBytes* bytes) : bytes_(bytes) { bytes_->AddRef(); }
    ~Storage() override { bytes_->Release(); }

private:
    REFIID Own() const override { return IID_IStorage; }
    ILockBytes* bytes_;
};

// A static picture: the CLSID of a static device-independent picture.
constexpr CLSID kStaticPicture = {0x00000316, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Owns the bitmap it is given and deletes it with the last reference. Nothing else may delete that
// handle, and bitmap() only lends it.
class StaticPicture final : public Counted<IOleObject> {
public:
    explicit StaticPicture(HBITMAP bmp) : bmp_(bmp) {}
    ~StaticPicture() override { DeleteObject(bmp_); }
    HRESULT GetUserClassID(CLSID* out) override {
        if (!out) return E_POINTER;
        *out = kStaticPicture;
        return S_OK;
    }
    HBITMAP bitmap() const { return bmp_; }

private:
    REFIID Own() const override { return IID_IOleObject; }
    HBITMAP bmp_;
};

}  // namespace

// These identifiers differ only in their first field; the rest is the tail common to COM's own
// interfaces.
#define TAVO_OLE_IID(name, first) const IID name = {first, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
TAVO_OLE_IID(IID_IUnknown, 0x00000000);
TAVO_OLE_IID(IID_ILockBytes, 0x0000000A);
TAVO_OLE_IID(IID_IStorage, 0x0000000B);
TAVO_OLE_IID(IID_IDataObject, 0x0000010E);
TAVO_OLE_IID(IID_IOleObject, 0x00000112);
TAVO_OLE_IID(IID_IOleClientSite, 0x00000118);
TAVO_OLE_IID(IID_IRichEditOle, 0x00020D00);
#undef TAVO_OLE_IID

void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium) return;
    // With pUnkForRelease set, the contents belong to that object and only it is released;
    // deleting the bitmap as well would free it twice.
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else if (medium->tymed == TYMED_GDI && medium->hBitmap) {
        DeleteObject(medium->hBitmap);
    }
    // Cleared so that releasing the same medium again does nothing.
    medium->tymed = TYMED_NULL;
    medium->pData = nullptr;
    medium->pUnkForRelease = nullptr;
}

// Copies bitmaps only and returns null for other formats, an empty bitmap or a failed copy. The
// new bitmap is the caller's to delete.
HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT) {
    if (format != CF_BITMAP || GetObjectType(source) != OBJ_BITMAP) return nullptr;
    HBITMAP src = static_cast<HBITMAP>(source);
    BITMAP info{};
    if (!GetObject(src, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return nullptr;
    // One-bit bitmaps stay one-bit; other depths become 32-bit, so a 24-bit source gets a 32-bit
    // copy.
    HBITMAP copy =
        CreateBitmap(info.bmWidth, info.bmHeight, 1, info.bmBitsPixel == 1 ? 1 : 32, nullptr);
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = SelectObject(from, src);
    HGDIOBJ oldTo = SelectObject(to, copy);
    // A bitmap selected into another DC cannot be selected here; copy its bits then.
    BOOL copied =
        oldFrom ? BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY) : FALSE;
    // Both bitmaps leave their DCs before these are deleted and before the bits are read or set
    // below. oldFrom is null where the source could not be selected, and there is nothing to put
    // back.
    SelectObject(to, oldTo);
    if (oldFrom) SelectObject(from, oldFrom);
    DeleteDC(from);
    DeleteDC(to);
    if (!copied) {
        // The size of all rows: a 32-bit bitmap 10 wide and 4 high has 40 bytes a row, 160 in all.
        // Both calls must move the full count, or the copy counts as failed.
        LONG bytes = info.bmWidthBytes * info.bmHeight;
        std::string bits(static_cast<std::size_t>(bytes), '\0');
        copied = GetBitmapBits(src, bytes, bits.data()) == bytes &&
                 SetBitmapBits(copy, bytes, bits.data()) == bytes;
    }
    if (!copied) {
        DeleteObject(copy);
        return nullptr;
    }
    return copy;
}

// The memory handle and its flag are ignored; the caller gets a bare counted object with one
// reference.
HRESULT CreateILockBytesOnHGlobal(HANDLE, BOOL, ILockBytes** out) {
    if (!out) return E_POINTER;
    *out = new LockBytes;
    return S_OK;
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes* bytes, DWORD, DWORD, IStorage** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!bytes) return E_INVALIDARG;
    *out = new Storage(bytes);
    return S_OK;
}

HRESULT OleCreateStaticFromData(IDataObject* source, REFIID iid, DWORD, FORMATETC* format,
                                IOleClientSite*, IStorage*, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!source) return E_INVALIDARG;
    // Only these two, because the result is stored as an IOleObject pointer, which serves as
    // IUnknown as well.
    if (!(iid == IID_IOleObject) && !(iid == IID_IUnknown)) return E_NOINTERFACE;
    FORMATETC want{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    if (format) {
        // A caller's format replaces the default only if it asks for a bitmap by GDI handle. tymed
        // is a set of flags, so GDI may be one of several.
        if (format->cfFormat != CF_BITMAP) return DV_E_FORMATETC;
        if (!(format->tymed & TYMED_GDI)) return DV_E_TYMED;
        want = *format;
    }
    STGMEDIUM medium{};
    HRESULT hr = source->GetData(&want, &medium);
    if (FAILED(hr)) return hr;
    HBITMAP bmp = nullptr;
    if (medium.tymed == TYMED_GDI && GetObjectType(medium.hBitmap) == OBJ_BITMAP) {
        if (medium.pUnkForRelease) {
            // The bitmap stays its owner's: keep a copy.
            bmp = static_cast<HBITMAP>(OleDuplicateData(medium.hBitmap, CF_BITMAP, 0));
        } else {
            bmp = medium.hBitmap;  // handed over with the medium
            // Taken out of the medium, so that ReleaseStgMedium below does not delete the bitmap
            // the picture is about to own.
            medium.hBitmap = nullptr;
        }
    }
    // Comes after the copy: where the medium has an owner, this release may end the life of the
    // source bitmap.
    ReleaseStgMedium(&medium);
    // Reached with no bitmap when the medium held something else or the copy failed.
    if (!bmp) return DV_E_TYMED;
    *out = static_cast<IOleObject*>(new StaticPicture(bmp));
    return S_OK;
}

// Only checks for null; the object is not changed and the flag is ignored.
HRESULT OleSetContainedObject(IUnknown* object, BOOL) {
    return object ? S_OK : E_INVALIDARG;
}

namespace tavo::ole {

// Null for a null object or one of another class. The handle remains the picture's: use it only
// while the object is held, and do not delete it.
HBITMAP StaticPictureBitmap(IOleObject* object) {
    auto* picture = dynamic_cast<StaticPicture*>(object);
    return picture ? picture->bitmap() : nullptr;
}

IOleClientSite* NewClientSite() {
    return new ClientSite;
}

}  // namespace tavo::ole

void AfxThrowOleException(SCODE sc) {
    // Thrown as a pointer, so a handler has to catch a pointer, not a reference.
    throw new COleException(sc);
}
