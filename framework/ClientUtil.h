// Free functions shared by the framework's windows and the game layer: splitting and
// trimming texts, sounds from the program's resources, two drawing helpers, the wealth
// titles, colour parsing, scaling to the screen's resolution and URL completion.
#pragma once

#include "platform/ui/mfc.h"

// Sound resources the framework plays itself.
constexpr UINT SOUND_SEE_TILES_ANSWER = 29010;
constexpr UINT SOUND_CALLED = 29012;
constexpr UINT SOUND_CALL_PLAYER = 29013;
constexpr UINT SOUND_MESSAGE_BOX = 29014;
constexpr UINT SOUND_SEE_TILES_REQUEST = 29015;

// Removes blanks (0x20 only) at both ends of s, in place; returns s.
char* TrimBlanks(char* s);
// Cuts text in place at every '|' into at most max fields (see the implementation); returns the
// number of fields. When max is reached and another '|' follows, *rest points after it.
int SplitBar(char* text, char** fields, int max, char** rest);
// Plays SOUND resource id asynchronously without interrupting a sound that plays.
void PlaySoundResource(UINT id);
// The same with the caller's flags (SND_NODEFAULT | SND_MEMORY are added).
void PlaySoundResourceEx(UINT id, UINT flags);
// Copies w x h pixels from src (sx, sy) to dst (x, y), leaving the destination where the
// source has the transparent colour.
void TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy,
                    COLORREF transparent);
// Tiles bmp over r on the grid of its size; without a bitmap fills r with fill.
void TileBitmap(CDC* dc, const RECT* r, HBITMAP bmp, COLORREF fill);
CSize GetTextSize(CDC* dc, CFont* font, const char* text);
// The wealth title of a silver amount into out (at least 16 bytes).
void GetWealthTitle(int silver, char* out);
// Red, green and blue as decimal numbers separated by blanks; def for an empty text.
COLORREF ParseColor(const char* text, COLORREF def);
CString IntToString(int value);
// v scaled from 96 dots per inch to the screen's horizontal / vertical resolution.
int ScaleX(int v);
int ScaleY(int v);
// Puts "http://" before url unless it already begins with it (without regard to case).
void EnsureHttpPrefix(CString& url);
// TRUE for a URL that may be handed to the system's browser: http:// or https://.
BOOL IsWebUrl(const char* url);
