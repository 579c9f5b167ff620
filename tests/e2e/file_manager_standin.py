"""A file manager's stand-in on the session bus: owns org.freedesktop.FileManager1 and writes
each call it gets, as the method's name and a URI a line, to the file named first. The file named
second is made once the name is owned.
"""
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders">
      <arg type="as" name="URIs" direction="in"/><arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/><arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItemProperties">
      <arg type="as" name="URIs" direction="in"/><arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>
"""


def main():
    log, ready = sys.argv[1], sys.argv[2]
    interface = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]

    def called(connection, sender, path, name, method, parameters, invocation):
        uris, _ = parameters.unpack()
        with open(log, "a", encoding="utf-8") as out:
            for uri in uris:
                out.write("%s %s\n" % (method, uri))
        invocation.return_value(None)

    def bus_acquired(connection, name):
        connection.register_object("/org/freedesktop/FileManager1", interface, called, None, None)

    def name_acquired(connection, name):
        open(ready, "w").close()

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1",
                     Gio.BusNameOwnerFlags.NONE, bus_acquired, name_acquired, None)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
