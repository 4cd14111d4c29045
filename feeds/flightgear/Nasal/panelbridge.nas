# panelhost's key events, acted on in FlightGear. A generic input channel
# (Protocol/panelfeed.xml) writes /panel-bridge/event, the sending panel's
# number and a serial that grows by one per event of that panel; each new
# serial of a panel is one press of its button on the c172p's own
# instruments.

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

# After NAV, APR or REV is armed the KAP140 flashes HDG for a few seconds
# and ignores its HDG button meanwhile: HDG and ATT wait for the flashing
# to end (said in the log), so the press is not lost.
var flashing = func {
    var count = kap140.hdgFlasher.count;
    return count != nil and count != 0;
};
var after_flashing = func(name, action) {
    if (!flashing()) return action();
    print("panelbridge: ", name, " waits while the KAP140 flashes HDG after arming (it ignores HDG then)");
    var timer = nil;
    timer = maketimer(0.1, func {
        if (flashing()) return;
        timer.stop();
        action();
        print("panelbridge: ", name, " pressed, the flashing over");
    });
    timer.start();
};

var actions = {};
# autopilot ON: engages in wings level and vertical speed, as its AP button
actions[0x10100] = func { if (!engaged()) kap140.apButton(); };
actions[0x100FF] = func { if (engaged()) kap140.apButton(); };
actions[0x10106] = func { after_flashing("HDG", func { kap140.hdgButton(); }); };
actions[0x100C1] = func { kap140.navButton(); };
actions[0x100BC] = func { kap140.aprButton(); };
actions[0x100C0] = func { kap140.revButton(); };
actions[0x10107] = func { kap140.altButton(); };
# ATT: back to wings level (ROL), the KAP140's basic roll mode, which its
# HDG button reaches from any mode, armed or engaged, in two presses at most
# (NAV, REV or APR to HDG, HDG to ROL)
actions[0x100BA] = func {
    if (!engaged()) return kap140.apButton();
    after_flashing("ATT", func {
        for (var i = 0; i < 3 and roll_mode() != 1; i += 1) kap140.hdgButton();
    });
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

# Each input channel writes the sender and the serial with every datagram,
# and each panel sends its last one again every half second: only a serial
# new for its sender is a press. Several panels may share one input
# channel or have one each; their serials are their own.
var last_serial = {};
setlistener("/panel-bridge/serial", func(node) {
    var serial = node.getValue();
    var sender = "" ~ (getprop("/panel-bridge/sender") or 0);
    if (contains(last_serial, sender) and last_serial[sender] == serial) return;
    last_serial[sender] = serial;
    var event = getprop("/panel-bridge/event") or 0;
    if (!contains(actions, event)) {
        logprint(3, "panelbridge: key event ", event, " from panel ", sender, " not known here");
        return;
    }
    actions[event]();
    last.setIntValue(event);
    handled.setIntValue(handled.getValue() + 1);
}, 0, 1);
