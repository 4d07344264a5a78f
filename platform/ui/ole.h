// The few OLE calls that put a picture into a rich edit control: a data object hands over a
// bitmap, a static picture object is made from it and inserted at the selection. Objects are
// reference counted through IUnknown as on Windows; the storage objects are thin records that
// hold nothing, and a static picture object holds a copy of the bitmap it was made from.
#pragma once

#include "platform/ui/gdi.h"
#include "platform/win/com.h"

constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069);
constexpr HRESULT OLE_E_STATIC = static_cast<HRESULT>(0x8004000B);
#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif
#define STDMETHOD(method) virtual HRESULT method
#define STDMETHOD_(type, method) virtual type method
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type

extern const IID IID_IUnknown;
extern const IID IID_IDataObject;
extern const IID IID_IOleObject;
extern const IID IID_IOleClientSite;
extern const IID IID_IStorage;
extern const IID IID_ILockBytes;
extern const IID IID_IRichEditOle;

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;  // objects go through Release
};
using LPUNKNOWN = IUnknown*;

using CLIPFORMAT = WORD;
constexpr CLIPFORMAT CF_TEXT = 1;
constexpr CLIPFORMAT CF_BITMAP = 2;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_GDI = 16;

struct DVTARGETDEVICE;
struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
using LPFORMATETC = FORMATETC*;

struct STGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HANDLE hGlobal;
        void* pData;
    };
    IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;
// Frees what the medium holds (TYMED_GDI: deletes the bitmap), or releases pUnkForRelease.
void ReleaseStgMedium(STGMEDIUM* medium);

struct IEnumFORMATETC;
struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                            DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;
};
using LPDATAOBJECT = IDataObject*;

// Storage and the container's site: records with a reference count and nothing else.
struct ILockBytes : IUnknown {};
using LPLOCKBYTES = ILockBytes*;
struct IStorage : IUnknown {};
using LPSTORAGE = IStorage*;
struct IOleClientSite : IUnknown {};
using LPOLECLIENTSITE = IOleClientSite*;

// An embedded object; only what a container asks of a static picture.
struct IOleObject : IUnknown {
    virtual HRESULT GetUserClassID(CLSID* out) = 0;
};
using LPOLEOBJECT = IOleObject*;

// STGM_ modes.
constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_CREATE = 0x00001000;
constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;

constexpr DWORD OLERENDER_NONE = 0;
constexpr DWORD OLERENDER_DRAW = 1;
constexpr DWORD OLERENDER_FORMAT = 2;

// A copy of a handle of the given format (CF_BITMAP: a new bitmap with the same pixels); null
// when it cannot be copied.
HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT flags);
HRESULT CreateILockBytesOnHGlobal(HANDLE global, BOOL deleteOnRelease, ILockBytes** out);
HRESULT StgCreateDocfileOnILockBytes(ILockBytes* bytes, DWORD mode, DWORD reserved, IStorage** out);
// A static picture object: asks the data object for the format (CF_BITMAP in TYMED_GDI only)
// and keeps the bitmap it gets. iid: IID_IOleObject or IID_IUnknown.
HRESULT OleCreateStaticFromData(IDataObject* source, REFIID iid, DWORD render, FORMATETC* format,
                                IOleClientSite* site, IStorage* storage, void** out);
HRESULT OleSetContainedObject(IUnknown* object, BOOL contained);

// Failures of OLE calls, thrown as a pointer made with new; the catcher calls Delete.
class COleException {
public:
    explicit COleException(SCODE sc) : m_sc(sc) {}
    virtual ~COleException() = default;
    void Delete() { delete this; }
    SCODE m_sc;
};
[[noreturn]] void AfxThrowOleException(SCODE sc);
