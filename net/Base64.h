// Base64 of RFC 4648 (the standard alphabet, '=' as the fill character), as the proxy socket
// uses it for HTTP authorisation.
#pragma once

#include "platform/win/collections.h"
#include "platform/win/cstring.h"

class CBase64 {
public:
    // Every three bytes give four characters; a CR LF pair follows every 72 characters of
    // complete groups; one remaining byte gives two characters and "==", two give three and
    // "=".
    static void Encode(const CByteArray& in, CString& out);
    static void Encode(const CByteArray& in, CByteArray& out);
    // Four characters give three bytes; blanks, tabs, CR and LF are skipped; '=' ends the
    // data; any other character that is not base64 makes decoding fail (FALSE).
    static BOOL Decode(const char* text, CByteArray& out);
    static BOOL Decode(const CByteArray& in, CByteArray& out);

private:
    static BOOL Decode(const unsigned char* in, int length, CByteArray& out);
};
