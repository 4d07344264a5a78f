# Why the table client closed, as its log says (scripts/demo reads the client's log with it):
# the cause its last close began with, after "closed " in the demo's line. It reads only the
# lines the client writes for its closes, each in its exact form, after the log's date and
# time: "closing without asking: CAUSE" (the connection lost, the window destroyed by another
# program, the table ended for the client) and "message box gone: HOW (...); it closes the main
# window" (a table-ending text's box answered or run out), the first such line after the last
# "the close is called off: " line. Nothing for a player's own close. A line of another kind
# that quotes those words (a server's text in a failed request's line, a box's text) is none of
# them. Input: the log's lines without their CR.
BEGIN {
  stamp = "^[0-9][0-9][0-9][0-9]/[0-9][0-9]/[0-9][0-9]  [0-9][0-9]:[0-9][0-9]:[0-9][0-9]  "
  unasked = stamp "closing without asking: "
  box = stamp "message box gone: "
  boxEnd = "; it closes the main window$"
  off = stamp "the close is called off: "
}
cause == "" && $0 ~ unasked {
  sub(unasked, ""); cause = "without asking: " $0; next
}
cause == "" && $0 ~ box && $0 ~ boxEnd {
  sub(box, ""); sub(boxEnd, ""); cause = "as a message box went: " $0; next
}
$0 ~ off { cause = "" }
END { print cause }
