// The advert host list: the hosts whose pages the advert browser may show, one 64-byte record
// per host, each the host's name zero-filled to 64 bytes and enciphered with AES-128 in ECB
// mode under the list's own key. The client reads it (framework/web); the local hall writes it.
#pragma once

#include <string>
#include <vector>

constexpr int HOST_LIST_RECORD_SIZE = 64;
constexpr int HOST_LIST_HOST_MAX = HOST_LIST_RECORD_SIZE - 1;

// The list's key, put together on the caller's stack (it is not kept whole anywhere).
void AssembleHostListKey(unsigned char key[16]);
// One record of a host (at most 63 bytes); false for a longer or empty host.
bool EncodeHostRecord(const char* host, unsigned char out[HOST_LIST_RECORD_SIZE]);
// The text of one record: the deciphered bytes up to the first zero, never past the record.
// False when the record cannot be deciphered.
bool DecodeHostRecord(const unsigned char in[HOST_LIST_RECORD_SIZE], std::string* host);
// The bytes of a whole list file.
bool EncodeHostList(const std::vector<std::string>& hosts, std::vector<unsigned char>* out);
