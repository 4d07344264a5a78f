/*
 * Checks how a static OLE picture is built from a data object's bitmap, who owns each handle on
 * the way, and which error codes come back on failure. The first test paints a small bitmap, hands
 * it to a BitmapData, makes the picture from that and reads a pixel back from the picture's own
 * bitmap. It then releases everything and checks that both bitmaps are gone. The second test feeds
 * the same call a missing bitmap, another format and an unsupported interface.
 */
#include "platform/ui/ole.h"

#include <gtest/gtest.h>

#include "platform/ui/ole_internal.h"
#include "tests/platform/ui/bitmap_data.h"

namespace {

HBITMAP Solid(int w, int h, COLORREF color) {
    HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT r{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // The bitmap has to leave the DC before the DC goes, as the caller selects it into another one
    // and a bitmap fits in one DC at a time.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
}

COLORREF PixelOf(HBITMAP bmp, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

TEST(Ole, AStaticPictureIsMadeFromADataObjectsBitmap) {
    HBITMAP face = Solid(6, 4, RGB(10, 20, 30));
    IDataObject* data = nullptr;
    auto* object = new BitmapData;
    // This takes the one reference the test holds, so the single data->Release() at the end
    // destroys the object; until then the raw pointer stays usable.
    ASSERT_EQ(object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)), S_OK);
    FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM medium{};
    medium.tymed = TYMED_GDI;
    medium.hBitmap = face;
    // TRUE passes the bitmap to the data object, so the test never deletes face itself.
    data->SetData(&format, &medium, TRUE);

    ILockBytes* bytes = nullptr;
    IStorage* storage = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    ASSERT_EQ(StgCreateDocfileOnILockBytes(
                  bytes, STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE, 0, &storage),
              S_OK);
    IOleObject* picture = nullptr;
    ASSERT_EQ(OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &object->format_,
                                      nullptr, storage, reinterpret_cast<void**>(&picture)),
              S_OK);
    EXPECT_EQ(OleSetContainedObject(picture, TRUE), S_OK);
    CLSID clsid{};
    EXPECT_EQ(picture->GetUserClassID(&clsid), S_OK);

    HBITMAP held = tavo::ole::StaticPictureBitmap(picture);
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, face);  // a copy of its own
    // (5, 3) is the last pixel of the 6 x 4 bitmap, so the copy has to reach the far corner.
    EXPECT_EQ(PixelOf(held, 5, 3), RGB(10, 20, 30));

    picture->Release();
    EXPECT_EQ(GetObjectType(held), 0u);  // went with the picture
    storage->Release();
    bytes->Release();
    data->Release();
    EXPECT_EQ(BitmapData::live, 0);
    EXPECT_EQ(GetObjectType(face), 0u);  // released with the data object
}

TEST(Ole, FailuresReachTheCaller) {
    auto* object = new BitmapData;
    IDataObject* data = nullptr;
    object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data));
    STGMEDIUM none{};
    FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    data->SetData(&format, &none, FALSE);  // no bitmap: GetData cannot copy

    // Starts non-null so that the check below proves the failing call cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &format, nullptr,
                                      nullptr, &out),
              E_HANDLE);
    EXPECT_EQ(out, nullptr);
    FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &text, nullptr,
                                      nullptr, &out),
              DV_E_FORMATETC);
    // The same data and format gave E_HANDLE above, so the refused interface takes precedence over
    // the missing bitmap.
    EXPECT_EQ(OleCreateStaticFromData(data, IID_IStorage, OLERENDER_FORMAT, &format, nullptr,
                                      nullptr, &out),
              E_NOINTERFACE);
    data->Release();

    try {
        AfxThrowOleException(E_HANDLE);
    } catch (COleException* e) {
        EXPECT_EQ(e->m_sc, E_HANDLE);
        e->Delete();
    }
    EXPECT_EQ(OleDuplicateData(nullptr, CF_BITMAP, 0), nullptr);
}

}  // namespace
