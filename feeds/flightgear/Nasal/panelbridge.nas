# panelhost's key events, acted on in FlightGear. The generic input channel
# (Protocol/panelfeed.xml) writes /panel-bridge/event and a serial that
# grows by one per event; each new serial is one press of the panel's
# button on the c172p's own instruments.

var bridge = props.globals.getNode("/panel-bridge", 1);
var handled = bridge.getNode("events-handled", 1);
var last = bridge.getNode("last-event", 1);
var yaw_damper = bridge.getNode("yaw-damper", 1);
handled.setIntValue(0);
last.setIntValue(0);
yaw_damper.setBoolValue(0);

var roll_mode = func { return getprop("/autopilot/KAP140/locks/roll-mode") or 0; };
var pitch_mode = func { return getprop("/autopilot/KAP140/locks/pitch-mode") or 0; };
var engaged = func { return roll_mode() != 0 or pitch_mode() != 0; };

var step_trim = func(amount) {
    var t = (getprop("/controls/flight/elevator-trim") or 0) + amount;
    setprop("/controls/flight/elevator-trim", t < -1 ? -1 : t > 1 ? 1 : t);
};

var dme_source = "/instrumentation/dme/frequencies/source";
var dme_own = "/instrumentation/dme/frequencies/selected-mhz";
var dme_nav1 = "/instrumentation/nav[0]/frequencies/selected-mhz";

var actions = {};
# autopilot ON: engages in wings level and vertical speed, as its AP button
actions[0x10100] = func { if (!engaged()) kap140.apButton(); };
actions[0x100FF] = func { if (engaged()) kap140.apButton(); };
actions[0x10106] = func { kap140.hdgButton(); };
actions[0x100C1] = func { kap140.navButton(); };
actions[0x100BC] = func { kap140.aprButton(); };
actions[0x100C0] = func { kap140.revButton(); };
actions[0x10107] = func { kap140.altButton(); };
# ATT: back to wings level (ROL), the KAP140's basic roll mode
actions[0x100BA] = func {
    if (!engaged()) return kap140.apButton();
    if (roll_mode() == 1) return;
    if (roll_mode() != 2) kap140.hdgButton();
    if (roll_mode() == 2) kap140.hdgButton();
};
# the c172p has no yaw damper: the switch is kept so its lamp follows
actions[0x10101] = func { yaw_damper.setBoolValue(!yaw_damper.getBoolValue()); };
actions[0x10167] = func { step_trim(-0.01); };
actions[0x10166] = func { step_trim(0.01); };
actions[0x10347] = func {
    var path = "/instrumentation/nav[0]/slaved-to-gps";
    setprop(path, !getprop(path));
};
# DME hold keeps the station: the DME stays on the frequency NAV1 had
actions[0x1012F] = func {
    setprop(dme_own, getprop(dme_nav1));
    setprop(dme_source, dme_own);
};
actions[0x1012A] = func { setprop(dme_source, dme_nav1); };

# The channel writes the serial with every datagram, and the panel sends
# its last one again every half second: only a new serial is a press.
var last_serial = nil;
setlistener("/panel-bridge/serial", func(node) {
    var serial = node.getValue();
    if (serial == last_serial) return;
    last_serial = serial;
    var event = getprop("/panel-bridge/event") or 0;
    if (!contains(actions, event)) {
        logprint(3, "panelbridge: key event ", event, " not known here");
        return;
    }
    actions[event]();
    last.setIntValue(event);
    handled.setIntValue(handled.getValue() + 1);
}, 0, 0);
