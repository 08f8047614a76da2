"""Asks an X window to close, as a window manager's close button does (WM_DELETE_WINDOW)."""
import socket
import sys

from Xlib import X, display, protocol
from Xlib.support import unix_connect


def abstract_socket(dname, protocol_name, host, dno):
    # As xdotool and the program (libxcb) connect: the display's abstract socket belongs to this
    # network namespace, while the socket file in /tmp/.X11-unix may be another run's server that
    # got the same display number.
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect("\0/tmp/.X11-unix/X%d" % dno)
    s.set_inheritable(False)
    return s


unix_connect.get_socket = abstract_socket
d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1], 0))
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")
event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
window.send_event(event, event_mask=X.NoEventMask)
d.flush()
