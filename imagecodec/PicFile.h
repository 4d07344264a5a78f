// Byte streams the decoders read from: an abstract stream with the vocabulary of the standard
// I/O functions, one over a block of memory and one over a standard I/O stream.
#pragma once

#include <cstddef>
#include <cstdio>

#include "imagecodec/PicTypes.h"

class CPicFile {
public:
    CPicFile() = default;
    CPicFile(const CPicFile&) {}
    CPicFile& operator=(const CPicFile&) { return *this; }
    virtual ~CPicFile() = default;

    virtual bool Close() = 0;
    virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
    // origin: 0 start, 1 current position, 2 end.
    virtual bool Seek(long offset, int origin) = 0;
    virtual long Tell() = 0;
    virtual long Size() = 0;
    virtual bool Flush() = 0;
    virtual bool Eof() = 0;
    virtual long Error() = 0;
    virtual bool PutC(BYTE c);
    // The next byte (0..255), or -1 at the end.
    virtual long GetC() = 0;
    virtual char* GetS(char* string, int n) = 0;
    virtual long Scanf(const char* format, void* output) = 0;
};

// A stream over a block of memory. A caller's block is read in place and never copied, resized
// or freed; a write past its end moves the data into a block of the stream's own.
class CPicMemFile : public CPicFile {
public:
    explicit CPicMemFile(BYTE* buffer = nullptr, DWORD size = 0);
    ~CPicMemFile() override;

    bool Close() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override;
    long Size() override;
    bool Flush() override;
    bool Eof() override;
    long Error() override;
    bool PutC(BYTE c) override;
    long GetC() override;
    char* GetS(char* string, int n) override;
    long Scanf(const char* format, void* output) override;

    // The block and the number of bytes of data in it.
    BYTE* GetBuffer() const { return m_pBuffer; }

protected:
    bool Alloc(DWORD newLen);

    BYTE* m_pBuffer;
    DWORD m_Size;
    bool m_bFreeOnClose;
    LONG m_Position;
    LONG m_Edge;
};

// A stream over a standard I/O stream. Open takes a plain file-system path: callers that hold
// one of the program's own paths (backslashes, GBK names) map it first.
class CPicIOFile : public CPicFile {
public:
    explicit CPicIOFile(FILE* fp = nullptr);
    ~CPicIOFile() override;

    bool Open(const char* name, const char* mode);

    bool Close() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override;
    long Size() override;
    bool Flush() override;
    bool Eof() override;
    long Error() override;
    bool PutC(BYTE c) override;
    long GetC() override;
    char* GetS(char* string, int n) override;
    long Scanf(const char* format, void* output) override;

protected:
    FILE* m_fp;
    bool m_bCloseFile;
};
