/*
 * Turns the command line options and fault texts of the mahjong tables into values in
 * MahjongOptions and a list of GameFault. ParseMahjongOption takes one option at a time from the
 * caller's loop and uses the smaller parsers for numbers, chair lists and faults. Chairs are
 * numbered 0 to 3 and sets of them are bit masks, bit n for chair n. The parsers for single texts
 * write their result only on success, so a refused text leaves the earlier value standing.
 */
#include "tools/devserver/mahjong/GameOptions.h"

#include <cstdlib>
#include <cstring>

const char kMahjongUsage[] =
    "Mahjong tables:\n"
    "  --turn-seconds N     a chair's turn (default 20, at least 3)\n"
    "  --claim-seconds N    the claims on a thrown tile (default 10, at least 3)\n"
    "  --no-quick-claim     the start header counts no started chairs\n"
    "  --no-chi             chi is not allowed\n"
    "  --grace MS           the server's own move comes this long after the clients' (2000)\n"
    "  --deal-ms MS         allowance for the deal animation before the first turn (8000)\n"
    "  --robots N           robots on the last N chairs of every table (as the users the\n"
    "                       table file seats there)\n"
    "  --robot-chairs LIST  robots on these chairs, e.g. 1,2,3\n"
    "  --robot-delay MS     how long a robot thinks (default 800)\n"
    "  --seed N             fixes every deal (default: from the time)\n"
    "  --deck FILE          deck file: records each deal, or deals it again when Made=1\n"
    "  --game-fault FAULT   drop-push:ID[:CHAIR] (the next such notification is lost),\n"
    "                       delay-push:ID:MS[:CHAIR] (it goes out MS late),\n"
    "                       drop-connection:CHAIR:STEP (at the hand's STEP-th move)\n";

// The same forms as in the --game-fault help and in ParseGameFault; the three have to be changed
// together.
const char kMahjongFaultForms[] =
    "drop-push:ID[:CHAIR] | delay-push:ID:MS[:CHAIR] | drop-connection:CHAIR:STEP";

namespace {

bool ToInt(const char* text, int* out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // The number must reach the end of the text, so 12x is refused. The limits are symmetric,
    // which leaves out the lowest int.
    if (*end != '\0' || v < -2147483647L || v > 2147483647L) return false;
    *out = static_cast<int>(v);
    return true;
}

// Splits at ':' into at most `max` fields.
int Fields(const char* text, std::string* fields, int max) {
    int n = 0;
    const char* p = text;
    while (n < max) {
        const char* colon = std::strchr(p, ':');
        // An empty field counts as a field: "a::b" gives three, the middle one empty, which ToInt
        // later refuses where a number is expected.
        fields[n++] = colon ? std::string(p, static_cast<std::size_t>(colon - p)) : p;
        if (!colon) return n;
        p = colon + 1;
    }
    // Reached when a colon follows the last field allowed. The -1 matches none of the field counts
    // ParseGameFault asks for.
    return -1;  // too many fields
}

}  // namespace

// Fills from the last chair down: 2 gives bits 3 and 2, a mask of 12. Counts above 4 act as 4,
// which also keeps the shift from going negative.
unsigned RobotChairsFromCount(int count) {
    unsigned mask = 0;
    for (int k = 0; k < count && k < 4; ++k)
        mask |= 1u << (3 - k);
    return mask;
}

bool ParseChairList(const char* text, unsigned* mask) {
    unsigned m = 0;
    std::string item;
    // The loop has no end condition because the closing zero byte must still be handled like a
    // comma, to store the last item. "1,3" gives 2 | 8 = 10; an empty item, as in "1,,3", is
    // refused by ToInt.
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            int chair = -1;
            if (!ToInt(item.c_str(), &chair) || chair < 0 || chair > 3) return false;
            m |= 1u << chair;
            item.clear();
            if (*p == '\0') break;
        } else {
            item += *p;
        }
    }
    *mask = m;
    return true;
}

bool ParseGameFault(const char* text, GameFault* out) {
    std::string f[4];
    const int n = Fields(text, f, 4);
    // The chair stays -1 when the text leaves out the optional field.
    int a = 0, b = 0, c = -1;
    GameFault fault;
    if (f[0] == "drop-push" && (n == 2 || n == 3) && ToInt(f[1].c_str(), &a) &&
        (n == 2 || ToInt(f[2].c_str(), &c))) {
        fault = {GameFault::DropPush, a, 0, c, 0};
    } else if (f[0] == "delay-push" && (n == 3 || n == 4) && ToInt(f[1].c_str(), &a) &&
               ToInt(f[2].c_str(), &b) && b >= 0 && (n == 3 || ToInt(f[3].c_str(), &c))) {
        fault = {GameFault::DelayPush, a, b, c, 0};
    } else if (f[0] == "drop-connection" && n == 3 && ToInt(f[1].c_str(), &c) && c >= 0 && c < 4 &&
               ToInt(f[2].c_str(), &b) && b >= 0) {
        // The step goes into the last member, not the one delay-push uses for its milliseconds:
        // drop-connection:1:5 gives chair 1 and step 5.
        fault = {GameFault::DropConnection, 0, 0, c, b};
    } else {
        return false;
    }
    *out = fault;
    return true;
}

// Returns true when the option is one of these, even if its value is bad, and then fills error. On
// false nothing has been changed, so the caller can try its own options.
bool ParseMahjongOption(int argc, char** argv, int* i, MahjongOptions* o,
                        std::vector<GameFault>* faults, std::string* error) {
    const char* a = argv[*i];
    const char* value = *i + 1 < argc ? argv[*i + 1] : nullptr;
    // Leaves the target as it was on a bad or absent value, and returns true regardless so that
    // the callers below can pass the result on.
    auto number = [&](int* out, int min) {
        int v = 0;
        if (!ToInt(value, &v) || v < min) {
            *error = std::string("bad value for ") + a;
        } else {
            *out = v;
        }
        ++*i;
        return true;
    };
    if (!std::strcmp(a, "--turn-seconds")) return number(&o->turnSeconds, 3);
    if (!std::strcmp(a, "--claim-seconds")) return number(&o->claimSeconds, 3);
    if (!std::strcmp(a, "--grace")) return number(&o->graceMs, 0);
    if (!std::strcmp(a, "--deal-ms")) return number(&o->dealMs, 0);
    if (!std::strcmp(a, "--robot-delay")) return number(&o->robotDelayMs, 0);
    if (!std::strcmp(a, "--no-quick-claim")) {
        o->quickClaim = false;
        return true;
    }
    if (!std::strcmp(a, "--no-chi")) {
        o->chi = false;
        return true;
    }
    if (!std::strcmp(a, "--robots")) {
        int n = 0;
        number(&n, 0);
        if (n > 4) *error = "at most 4 robots";
        // Replaces the whole mask, so of several --robots and --robot-chairs options the last good
        // one counts.
        o->robotChairs = RobotChairsFromCount(n);
        return true;
    }
    if (!std::strcmp(a, "--robot-chairs")) {
        if (!value || !ParseChairList(value, &o->robotChairs)) *error = "bad robot chairs";
        ++*i;
        return true;
    }
    if (!std::strcmp(a, "--seed")) {
        int seed = 0;
        number(&seed, 0);
        o->seed = static_cast<std::uint32_t>(seed);
        return true;
    }
    if (!std::strcmp(a, "--deck")) {
        if (!value) *error = "--deck needs a file";
        // The empty string stands in for an absent value because a std::string must not be
        // assigned a null pointer.
        o->deckFile = value ? value : "";
        ++*i;
        return true;
    }
    if (!std::strcmp(a, "--game-fault")) {
        GameFault fault;
        if (!value || !ParseGameFault(value, &fault)) {
            *error = "bad game fault";
        } else {
            faults->push_back(fault);
        }
        ++*i;
        return true;
    }
    return false;
}
