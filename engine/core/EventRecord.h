// Events of the engine: what the mouse, animation requests, controls, scripts and the game hand
// each other, queued in the core or delivered at once to a control's owner.
#pragma once

#include <cstddef>
#include <cstdint>

// code: a ControlEvent, a SystemCommand (31..96) or a game code (0 = no event, never queued).
// param: null or a block that travels with the event (below). target: the control whose owner
// receives the event; 0 = the engine system's pump.
struct EventRecord {
    std::uint32_t code;
    void* param;
    std::uint32_t target;
};

// What happens to a control (slot index = event number for 1..29; higher numbers only travel as
// codes).
enum ControlEvent : std::uint32_t {
    CE_MOVE = 1,
    CE_ENTER = 2,
    CE_LEAVE = 3,
    CE_LBUTTONDOWN = 4,
    CE_LBUTTONUP = 5,
    CE_RBUTTONDOWN = 6,
    CE_RBUTTONUP = 7,
    CE_CLICK = 8,
    CE_DBLCLICK = 9,
    CE_LDRAG = 10,
    CE_RDRAG = 11,
    CE_HOVER = 12,
    CE_HOVERMOVE = 13,
    CE_REDRAW = 14,
    CE_FRONT = 15,
    CE_UNFRONT = 16,
    CE_WHEELFORWARD = 17,
    CE_WHEELBACK = 18,
    CE_MBUTTONDOWN = 19,
    CE_MBUTTONUP = 20,
    CE_KEYHELD = 21,
    CE_KEYDOWN = 22,
    CE_KEYUP = 23,
    CE_CLICKCOMMAND = 25,  // slot only: the event SYSCMD_CLICK sends
    CE_DISABLED = 69,
    CE_ENABLED = 70,
    CE_SETTEXT = 71,
    CE_SAVESTATE = 72,
    CE_RESTORESTATE = 73,
    CE_GETUSERDATA = 75,
    CE_SETUSERDATA = 76,
    CE_SCRIPTWAKE = 131,
    CE_SCRIPTSTART = 132,
};
constexpr std::uint32_t CONTROL_SLOTS = 30;

// Codes 31..96 that the pump keeps for the engine itself.
enum SystemCommand : std::uint32_t {
    SYSCMD_FIRST = 31,
    SYSCMD_LOOK_BASE = 35,  // + a ControlEvent: the default behaviour of controls (35..65)
    SYSCMD_ENTER_LOOK = 37,
    SYSCMD_LEAVE_LOOK = 38,
    SYSCMD_PRESS_LOOK = 39,
    SYSCMD_RELEASE_LOOK = 40,
    SYSCMD_CLICK = 43,
    SYSCMD_DRAG = 45,
    SYSCMD_LOOK_LAST = 65,
    SYSCMD_BUTTONFRAME_FIRST = 66,
    SYSCMD_RESET_BUTTONFRAME = 67,
    SYSCMD_BUTTONFRAME_LAST = 68,
    SYSCMD_MOUSE_FIRST = 81,
    SYSCMD_LOG_MOUSE = 82,
    SYSCMD_DRAG_TO_MOUSE = 83,
    SYSCMD_MOUSE_REFRESH = 84,
    SYSCMD_SET_CURSOR = 85,
    SYSCMD_EDGE_SCROLL = 86,
    SYSCMD_MOUSE_LAST = 87,
    SYSCMD_SHOW_TEXT = 88,
    SYSCMD_HOOK1 = 91,
    SYSCMD_HOOK2 = 92,
    SYSCMD_DESTROY_OBJECT = 93,
    SYSCMD_REMOVE_ENTITY = 94,
    SYSCMD_DELETE_CONTROL = 95,
    SYSCMD_LAST = 96,
};

// Event parameters. A parameter the engine may free or copy is a block made by NewEventParam
// (or CopyEventParam): the engine knows its size, frees it with FreeEventParam when a receiver
// says so (a non-zero result), when its event cannot be delivered or is dropped, and copies it
// for every send of a control slot's template. Any other pointer (a name, an object, a block the
// sender keeps) travels unchanged and is never freed or copied by the engine.
void* NewEventParam(std::size_t size);
// A new block with the bytes of a block of NewEventParam; any other pointer is returned as it is.
void* CopyEventParam(void* param);
// Frees a block of NewEventParam; does nothing for null or any other pointer.
void FreeEventParam(void* param);
// The size of a block of NewEventParam; 0 for any other pointer.
std::size_t EventParamSize(const void* param);
// The number of blocks of NewEventParam not yet freed.
std::size_t LiveEventParams();
