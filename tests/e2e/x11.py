"""Just enough of Xlib, through ctypes, for the window tests: find a window by its
name, read its geometry and size hints, read pixels of the screen and ask a window
to close as a window manager would. libX11 comes with GTK, so nothing more needs
installing."""

import ctypes
import ctypes.util

_lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong
_Display_p = ctypes.c_void_p

ZPixmap = 2
AllPlanes = ctypes.c_ulong(0xFFFFFFFFFFFFFFFF)
ClientMessage = 33
NoEventMask = 0
PMinSize = 1 << 4
PMaxSize = 1 << 5


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _Aspect(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int)]


class XSizeHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long), ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("min_width", ctypes.c_int), ("min_height", ctypes.c_int),
                ("max_width", ctypes.c_int), ("max_height", ctypes.c_int), ("width_inc", ctypes.c_int),
                ("height_inc", ctypes.c_int), ("min_aspect", _Aspect), ("max_aspect", _Aspect),
                ("base_width", ctypes.c_int), ("base_height", ctypes.c_int), ("win_gravity", ctypes.c_int)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", _Display_p), ("window", Window), ("message_type", Atom), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_lib.XOpenDisplay.restype = _Display_p
_lib.XCloseDisplay.argtypes = [_Display_p]
_lib.XDefaultRootWindow.argtypes = [_Display_p]
_lib.XDefaultRootWindow.restype = Window
_lib.XQueryTree.argtypes = [_Display_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_lib.XFetchName.argtypes = [_Display_p, Window, ctypes.POINTER(ctypes.c_char_p)]
_lib.XFree.argtypes = [ctypes.c_void_p]
_lib.XGetWindowAttributes.argtypes = [_Display_p, Window, ctypes.POINTER(XWindowAttributes)]
_lib.XTranslateCoordinates.argtypes = [_Display_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(Window)]
_lib.XGetWMNormalHints.argtypes = [_Display_p, Window, ctypes.POINTER(XSizeHints), ctypes.POINTER(ctypes.c_long)]
_lib.XGetImage.argtypes = [_Display_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_lib.XGetImage.restype = ctypes.c_void_p
_lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_lib.XGetPixel.restype = ctypes.c_ulong
_lib.XInternAtom.argtypes = [_Display_p, ctypes.c_char_p, ctypes.c_int]
_lib.XInternAtom.restype = Atom
_lib.XSendEvent.argtypes = [_Display_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
_lib.XGetWindowProperty.argtypes = [_Display_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
                                    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
_lib.XFlush.argtypes = [_Display_p]
_lib.XSync.argtypes = [_Display_p, ctypes.c_int]


# Windows come and go while the tests look at the tree (the web process's, the
# program's own at exit); a request about one that just went must not end the test,
# as Xlib's default handler would.
_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, _Display_p, ctypes.c_void_p)
_ignore_errors = _ErrorHandler(lambda display, event: 0)
_lib.XSetErrorHandler.argtypes = [_ErrorHandler]
_lib.XSetErrorHandler.restype = ctypes.c_void_p
_lib.XSetErrorHandler(_ignore_errors)


class Display:
    def __init__(self, name):
        self._d = _lib.XOpenDisplay(name.encode())
        if not self._d:
            raise RuntimeError(f"cannot open display {name}")
        self.root = _lib.XDefaultRootWindow(self._d)

    def close(self):
        if self._d:
            _lib.XCloseDisplay(self._d)
            self._d = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _children(self, window):
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _lib.XQueryTree(self._d, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                               ctypes.byref(count)):
            return []
        result = [children[i] for i in range(count.value)]
        if children:
            _lib.XFree(children)
        return result

    def name(self, window):
        text = ctypes.c_char_p()
        if not _lib.XFetchName(self._d, window, ctypes.byref(text)) or not text.value:
            return None
        value = text.value.decode(errors="replace")
        _lib.XFree(text)
        return value

    def find_windows(self, name):
        """Every mapped window with this name, anywhere in the tree."""
        found, pending = [], [self.root]
        while pending:
            window = pending.pop()
            for child in self._children(window):
                if self.name(child) == name and self.attributes(child).map_state != 0:
                    found.append(child)
                pending.append(child)
        return found

    def attributes(self, window):
        attributes = XWindowAttributes()
        _lib.XGetWindowAttributes(self._d, window, ctypes.byref(attributes))
        return attributes

    def geometry(self, window):
        """(x, y, width, height) of the window's area on the screen."""
        attributes = self.attributes(window)
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        _lib.XTranslateCoordinates(self._d, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                   ctypes.byref(child))
        return x.value, y.value, attributes.width, attributes.height

    def size_hints(self, window):
        """{'min': (w, h) or None, 'max': (w, h) or None} from WM_NORMAL_HINTS."""
        hints, supplied = XSizeHints(), ctypes.c_long()
        if not _lib.XGetWMNormalHints(self._d, window, ctypes.byref(hints), ctypes.byref(supplied)):
            return {"min": None, "max": None}
        return {"min": (hints.min_width, hints.min_height) if hints.flags & PMinSize else None,
                "max": (hints.max_width, hints.max_height) if hints.flags & PMaxSize else None}

    def pixels(self, x, y, width, height):
        """The screen's pixels in a rectangle as rows of (r, g, b); needs a 24-bit TrueColor screen."""
        image = _lib.XGetImage(self._d, self.root, x, y, width, height, AllPlanes, ZPixmap)
        if not image:
            raise RuntimeError("XGetImage failed")
        rows = []
        for row in range(height):
            line = []
            for column in range(width):
                p = _lib.XGetPixel(image, column, row)
                line.append(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
            rows.append(line)
        return rows

    def cardinals(self, window, name):
        """A 32-bit property of the window (such as _NET_WM_ICON) as a list of numbers, or None."""
        atom = _lib.XInternAtom(self._d, name.encode(), False)
        actual_type, actual_format = Atom(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        # AnyPropertyType, and as much as the property holds (the length counts 32-bit units).
        status = _lib.XGetWindowProperty(self._d, window, atom, 0, 1 << 24, False, 0, ctypes.byref(actual_type),
                                         ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(after),
                                         ctypes.byref(data))
        if status != 0 or not data:
            return None
        try:
            if actual_format.value != 32:
                return None
            # Xlib hands 32-bit items over as longs.
            items = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
            return [items[i] & 0xFFFFFFFF for i in range(count.value)]
        finally:
            _lib.XFree(data)

    def popups(self):
        """The mapped override-redirect windows at the top of the tree (menus, tooltips), as
        {window: (x, y, width, height)}."""
        found = {}
        for child in self._children(self.root):
            attributes = self.attributes(child)
            if attributes.map_state != 0 and attributes.override_redirect:
                found[child] = self.geometry(child)
        return found

    def request_close(self, window):
        """What a window manager sends when the user clicks the close button."""
        protocols = _lib.XInternAtom(self._d, b"WM_PROTOCOLS", False)
        delete = _lib.XInternAtom(self._d, b"WM_DELETE_WINDOW", False)
        event = XEvent()
        event.xclient.type = ClientMessage
        event.xclient.window = window
        event.xclient.message_type = protocols
        event.xclient.format = 32
        event.xclient.data[0] = delete
        event.xclient.data[1] = 0  # CurrentTime
        _lib.XSendEvent(self._d, window, False, NoEventMask, ctypes.byref(event))
        _lib.XSync(self._d, False)


# Input as a user makes it, through the XTEST extension that Xvfb carries.
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
_xtst.XTestFakeMotionEvent.argtypes = [_Display_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [_Display_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def click(display, x, y, button=1):
    """Moves the pointer to (x, y) of the screen and clicks the button there."""
    _xtst.XTestFakeMotionEvent(display._d, -1, x, y, 0)
    _xtst.XTestFakeButtonEvent(display._d, button, True, 0)
    _xtst.XTestFakeButtonEvent(display._d, button, False, 0)
    _lib.XSync(display._d, False)
