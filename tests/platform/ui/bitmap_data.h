// A data object for one bitmap, as a program writes it to insert a picture into a rich edit
// control: GetData hands out a copy, SetData stores the medium, which goes with the object
// when asked to.
#pragma once

#include "platform/ui/ole.h"

// The count starts at 0, so whoever creates the object must AddRef it before passing it on; the
// Release that brings the count back to 0 deletes it.
class BitmapData final : public IDataObject {
public:
    BitmapData() { ++live; }
    ~BitmapData() override {
        // The medium is freed only if SetData was told to take it over; otherwise the caller still
        // owns it.
        if (release_) ReleaseStgMedium(&medium_);
        --live;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override {
        // Kept in a local because refs_ is gone after delete this.
        ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    STDMETHOD(GetData)(FORMATETC*, STGMEDIUM* out) override {
        // The requested format is not looked at. Each caller gets its own bitmap and, with
        // pUnkForRelease null, frees it itself.
        HANDLE copy = OleDuplicateData(medium_.hBitmap, CF_BITMAP, 0);
        if (!copy) return E_HANDLE;
        out->tymed = TYMED_GDI;
        out->hBitmap = static_cast<HBITMAP>(copy);
        out->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHOD(GetDataHere)(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHOD(QueryGetData)(FORMATETC*) override { return E_NOTIMPL; }
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHOD(SetData)(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
        format_ = *format;
        medium_ = *medium;
        release_ = release;
        return S_OK;
    }
    STDMETHOD(EnumFormatEtc)(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHOD(DAdvise)(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHOD(DUnadvise)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA**) override { return E_NOTIMPL; }

    FORMATETC format_{};
    // Objects now alive, so a test can tell whether all references were given back.
    static inline int live = 0;

private:
    ULONG refs_ = 0;
    STGMEDIUM medium_{};
    BOOL release_ = FALSE;
};
