#!/usr/bin/env python3
"""End-to-end checks of the unit on an MQTT broker: the mosquitto broker on
a free loopback port (with a password, and once with TLS), plenvo-sim as the
unit, `plenvo --headless --mqtt` and a Python MQTT client standing in for
Home Assistant.

Usage: mqtt_test.py BIN_DIR   (the folder holding plenvo, plenvo-ctl and plenvo-sim)
"""

import json
import os
import pwd
import signal
import subprocess
import sys
import threading

try:
    import paho.mqtt.client as paho
except ImportError:
    # Debian's python3-paho-mqtt, when the tests run under another Python.
    sys.path.append("/usr/lib/python3/dist-packages")
    import paho.mqtt.client as paho

import harness
from harness import CheckFailed, expect, wait_for
from panel_driver import FRAME_WAIT_S, WHOLE_FILE_LIMIT_S, Rig

MOSQUITTO = "/usr/sbin/mosquitto"
BASE = "plenvo/hall"
# Each client publishes this once subscribed: what the broker keeps reaches
# a new subscriber before it.
MARK = "plenvo/subscribed"
# What Home Assistant requires of each kind of entity found by discovery.
REQUIRED = {
    "switch": ("command_topic",),
    "select": ("command_topic", "options"),
    "number": ("command_topic",),
    "binary_sensor": ("state_topic",),
    "button": ("command_topic",),
}
SETTINGS = ("power input output bypass display aspect ir lock enhance nr osd blank freeze "
            "bright contrast color sharp tint volume").split()


class Broker(harness.Process):
    """mosquitto on a free port of 127.0.0.1 with a configuration of its own
    and nothing kept across a restart, so what is there after one was sent
    again."""

    def __init__(self, session, name, password_file=None, tls=None, running=True):
        self.session, self.name_ = session, name
        self.port = harness.free_port()
        self.config = os.path.join(session.folder, name + ".conf")
        # Run as root, mosquitto would become a user who cannot read the session's files.
        lines = [f"listener {self.port} 127.0.0.1", "persistence false", "log_dest stderr",
                 f"user {pwd.getpwuid(os.getuid()).pw_name}"]
        if password_file:
            lines += ["allow_anonymous false", f"password_file {password_file}"]
        else:
            lines += ["allow_anonymous true"]
        if tls:
            lines += [f"cafile {tls['ca']}", f"certfile {tls['cert']}", f"keyfile {tls['key']}"]
        with open(self.config, "w") as config:
            config.write("\n".join(lines) + "\n")
        if running:
            self.start()

    def start(self):
        super().__init__([MOSQUITTO, "-c", self.config], self.session.folder, self.name_, self.session.env,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.session._track(self)
        wait_for(lambda: harness.listening(self.port) or not self.running(), harness.START_TIMEOUT_S,
                 "broker listening")
        expect(self.running(), f"mosquitto ended: {self.stderr_text()}")

    def restart(self):
        self.stop()
        self.start()


class HomeAssistant:
    """A client that keeps every message it sees, by topic."""

    def __init__(self, broker, user=None, password=None, ca=None):
        self.messages = {}
        self.lock = threading.Lock()
        self.client = paho.Client(client_id=f"ha-{os.getpid()}-{id(self)}")
        if user:
            self.client.username_pw_set(user, password)
        if ca:
            self.client.tls_set(ca_certs=ca)
        self.client.on_message = self._received
        self.client.on_connect = lambda client, *_: client.subscribe([("plenvo/#", 0), ("homeassistant/#", 0)])
        self.client.on_subscribe = lambda client, *_: client.publish(MARK, "")
        self.client.connect("localhost" if ca else "127.0.0.1", broker.port)
        self.client.loop_start()

    def _received(self, _client, _userdata, message):
        with self.lock:
            self.messages.setdefault(message.topic, []).append((message.payload.decode(errors="replace"),
                                                                message.retain))

    def all(self, topic):
        with self.lock:
            return [payload for payload, _ in self.messages.get(topic, [])]

    def last(self, topic):
        values = self.all(topic)
        return values[-1] if values else None

    def wait(self, topic, value, what=None):
        return wait_for(lambda: self.last(topic) == value, FRAME_WAIT_S, what or f"{topic} = {value!r}")

    def publish(self, topic, payload):
        self.client.publish(topic, payload).wait_for_publish()

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


class Program:
    """plenvo --headless in a folder of its own, on the broker."""

    def __init__(self, session, name, device, *options, env=None):
        self.folder = session.install_panel(name=name)
        environment = {key: value for key, value in session.env.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        environment.update(env or {})
        self.process = session._track(harness.Process(
            [os.path.join(self.folder, "plenvo"), "--headless", "--com1", device, *options], session.folder, name,
            environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL))

    def said(self, part):
        return [line for line in self.process.stderr_text().splitlines() if part in line]


def wait_for_the_states(ha, sim):
    """Every setting's state topic holds the unit's value."""
    state = sim.state()
    wait_for(lambda: all(ha.last(f"{BASE}/{name}") is not None for name in SETTINGS), FRAME_WAIT_S * 2,
             f"states: {sorted(t for t in ha.messages if t.startswith(BASE))}")
    expect(ha.last(f"{BASE}/power") == ("on" if state["PW"] else "off")
           and ha.last(f"{BASE}/bright") == str(state["BR"]), f"states {ha.messages}, unit {state}")


def discovery_appears_with_every_setting(ctx):
    ha, sim = ctx["ha"], ctx["sim"]
    wait_for_the_states(ha, sim)
    configs = {}
    for topic in list(ha.messages):
        if topic.startswith("homeassistant/") and topic.endswith("/config"):
            component = topic.split("/")[1]
            config = json.loads(ha.last(topic))
            configs[topic] = config
            missing = [field for field in REQUIRED[component] + ("unique_id",) if field not in config]
            expect(not missing, f"{topic} lacks {missing}")
            expect(config["device"]["identifiers"] == ["plenvo_hall"] and config["device"]["manufacturer"],
                   f"{topic} device {config['device']}")
    kinds = sorted(topic.split("/")[1] for topic in configs)
    expect(kinds.count("switch") == 10 and kinds.count("select") == 3 and kinds.count("number") == 6
           and kinds.count("binary_sensor") == 1 and kinds.count("button") == 1, f"entities {kinds}")
    numbers = [c for t, c in configs.items() if "/number/" in t]
    expect(all((c["min"], c["max"]) == (0, 63) for c in numbers), f"numbers {numbers}")
    expect(ha.last(f"{BASE}/availability") == "online", f"availability {ha.all(BASE + '/availability')}")
    expect(json.loads(ha.last(f"{BASE}/line")) == {"port": "COM1", "state": "opened"},
           f"line {ha.last(BASE + '/line')}")

    # Home Assistant coming online again is sent the discovery again.
    before = len(ha.all("homeassistant/select/hall/output/config"))
    ha.publish("homeassistant/status", "online")
    wait_for(lambda: len(ha.all("homeassistant/select/hall/output/config")) > before, FRAME_WAIT_S,
             "discovery again after Home Assistant's online")


def set_topics_reach_the_unit_as_frames(ctx):
    ha, sim = ctx["ha"], ctx["sim"]
    mark = len(sim.log_lines())
    ha.publish(f"{BASE}/output/set", "720p")
    ha.publish(f"{BASE}/bright/set", "40")
    wait_for(lambda: "RX BR 40" in sim.log_lines()[mark:], FRAME_WAIT_S, "BR 40 at the unit")
    received = [line for line in sim.log_lines()[mark:] if line.startswith("RX")]
    expect(received == ["RX OU 6", "RX BR 40"], f"the unit received {received}")
    ha.wait(f"{BASE}/output", "720p")
    ha.wait(f"{BASE}/bright", "40")

    # A flood reaches the unit as the latest value, not as a queue.
    mark = len(sim.log_lines())
    for value in range(1, 31):
        ha.client.publish(f"{BASE}/contrast/set", str(value))
    ha.wait(f"{BASE}/contrast", "30", "contrast 30 after the flood")
    frames = [line for line in sim.log_lines()[mark:] if line.startswith("RX CO")]
    expect(frames[-1] == "RX CO 30" and len(frames) < 15, f"the flood reached the unit as {frames}")
    expect("25" not in ha.all(f"{BASE}/contrast")[:-1] or len(ha.all(f"{BASE}/contrast")) < 15,
           f"contrast states {ha.all(BASE + '/contrast')}")

    # The preset's button sends what differs.
    mark = len(sim.log_lines())
    ha.publish(f"{BASE}/preset/set", "evening")
    wait_for(lambda: "RX TI 5" in sim.log_lines()[mark:], FRAME_WAIT_S, "the preset's tint at the unit")
    ha.wait(f"{BASE}/output", "1080i")


def front_panel_reaches_the_state_topic(ctx):
    ha, sim = ctx["ha"], ctx["sim"]
    sim.tell("send SA 9")
    ha.wait(f"{BASE}/color", "9")
    sim.tell("send FR 1")
    ha.wait(f"{BASE}/freeze", "on")


def bad_payloads_and_refusals_send_nothing(ctx):
    ha, sim, program = ctx["ha"], ctx["sim"], ctx["program"]
    mark = len(sim.log_lines())
    bad = [(f"{BASE}/bright/set", "abc", "bad value \"abc\" for bright"),
           (f"{BASE}/bright/set", "64", "bad value \"64\" for bright"),
           (f"{BASE}/brite/set", "4", "unknown setting \"brite\""),
           (f"{BASE}/power/set", "x" * 200, "200 bytes is too long"),
           (f"{BASE}/preset/set", "nosuch", "preset nosuch: no such preset")]
    for topic, payload, _ in bad:
        ha.publish(topic, payload)
    wait_for(lambda: len(ha.all(f"{BASE}/error")) >= len(bad), FRAME_WAIT_S, "an error line per bad payload")
    errors = ha.all(f"{BASE}/error")
    for (topic, _, part), error in zip(bad, errors):
        expect(part in error, f"error {error!r} for {topic}")
        expect(len(program.said(part)) == 1, f"stderr for {part!r}: {program.said('mqtt:')}")

    # Power off: the unit takes nothing but the power; it is said why.
    sim.tell("send PW 0")
    ha.wait(f"{BASE}/power", "off")
    ha.publish(f"{BASE}/bright/set", "12")
    wait_for(lambda: len(ha.all(f"{BASE}/error")) > len(bad), FRAME_WAIT_S, "an error line for the refusal")
    expect(ha.last(f"{BASE}/error").startswith("not sent: bright 12 (the power is off"),
           f"error {ha.last(BASE + '/error')!r}")
    sim.tell("send PW 1")
    ha.wait(f"{BASE}/power", "on")
    expect(not [line for line in sim.log_lines()[mark:] if line.startswith("RX")],
           f"the unit received {sim.log_lines()[mark:]}")
    expect(ha.last(f"{BASE}/bright") == "40", f"bright state {ha.all(BASE + '/bright')}")


def reconnects_and_republishes_after_a_broker_restart(ctx):
    broker, sim = ctx["broker"], ctx["sim"]
    ctx["ha"].close()
    broker.restart()
    ha = ctx["ha"] = HomeAssistant(broker, "ha", ctx["password"])
    # Nothing survives the restart in the broker: all of it is sent again.
    wait_for(lambda: ha.last(f"{BASE}/availability") == "online", 5, "online again after the restart")
    wait_for_the_states(ha, sim)
    wait_for(lambda: ha.last("homeassistant/switch/hall/power/config"), FRAME_WAIT_S, "discovery again")
    expect(len(ctx["program"].said("mqtt: connected to")) == 2, f"stderr {ctx['program'].said('mqtt')}")


def the_last_will_says_offline_on_sigkill(ctx):
    ha, program = ctx["ha"], ctx["program"]
    program.process.process.send_signal(signal.SIGKILL)
    program.process.wait(harness.STOP_TIMEOUT_S)
    ha.wait(f"{BASE}/availability", "offline", "the will's offline")
    expect(not program.process.sanitizer_reports(), "sanitizer report")


def forget_clears_the_retained_messages(ctx):
    session, broker, program = ctx["session"], ctx["broker"], ctx["program"]
    kept = HomeAssistant(broker, "ha", ctx["password"])
    wait_for(lambda: kept.all(MARK), FRAME_WAIT_S, "the retained messages")
    topics = [topic for topic, received in kept.messages.items() if received[0][1]]
    expect(f"{BASE}/availability" in topics and [t for t in topics if t.startswith("homeassistant/")],
           f"retained {topics}")

    def forget(password, *options):
        return subprocess.run([os.path.join(program.folder, "plenvo"), "--mqtt-forget", "--mqtt-id", "hall",
                               "--mqtt-presets", ctx["presets"], *options],
                              env=dict(session.env, PLENVO_MQTT_PASSWORD=password), capture_output=True, text=True,
                              timeout=harness.START_TIMEOUT_S)
    url = ("--mqtt", f"mqtt://ha@127.0.0.1:{broker.port}")
    for password, options, status, said in (("s3cret", (), 2, "--mqtt-forget needs --mqtt"),
                                            ("not-it", url, 1, "refused the connection: Connection Refused: not auth"),
                                            ("s3cret", url, 0, f"removed {len(topics)} retained messages of {BASE}")):
        run = forget(password, *options)
        expect(run.returncode == status and said in run.stderr, f"{options}: {run.returncode} {run.stderr!r}")
    wait_for(lambda: all(kept.last(topic) == "" for topic in topics), FRAME_WAIT_S, "every retained message emptied")
    kept.close()


def a_refused_password_is_named(ctx):
    session, broker = ctx["session"], ctx["broker"]
    wrong = Program(session, "wrong", "/dev/null-unit", "--mqtt", f"mqtt://ha@127.0.0.1:{broker.port}",
                    "--mqtt-id", "wrong", env={"PLENVO_MQTT_PASSWORD": "not-it"})
    line = wait_for(lambda: wrong.said("refused the connection"), harness.START_TIMEOUT_S, "the refusal on stderr")
    expect("not authorised" in line[0] and wrong.process.running(), f"stderr {line}")
    expect(wrong.process.terminate() == 0, "SIGTERM")

    # The windowed panel says it on its message line (a session of its own
    # keeps its unit apart from this one's).
    with harness.Session(session.bin_dir) as own:
        rig = Rig(own, ports=lambda sim: ["--com1", sim.link, "--mqtt", f"mqtt://ha:not-it@127.0.0.1:{broker.port}",
                                          "--mqtt-id", "panel"])
        shown = wait_for(lambda: [text for text in rig.messages() if text.startswith("MQTT:")],
                         harness.START_TIMEOUT_S, "the refusal on the message line")
        expect("not authorised" in shown[0], f"the message line said {rig.messages()}")
        rig.terminate()
        rig.close()


def tls_with_a_ca_of_our_own(ctx):
    session, sim = ctx["session"], ctx["sim"]
    folder = os.path.join(session.folder, "tls")
    os.makedirs(folder)
    tls = {name: os.path.join(folder, name + ".pem") for name in ("ca", "ca-key", "cert", "key", "csr")}

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=folder)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", tls["ca-key"], "-out", tls["ca"],
            "-days", "1", "-subj", "/CN=test CA")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", tls["key"], "-out", tls["csr"], "-subj",
            "/CN=localhost")
    with open(os.path.join(folder, "ext"), "w") as ext:
        ext.write("subjectAltName=DNS:localhost\n")
    openssl("x509", "-req", "-in", tls["csr"], "-CA", tls["ca"], "-CAkey", tls["ca-key"], "-CAcreateserial",
            "-out", tls["cert"], "-days", "1", "-extfile", "ext")
    # The programs start while the broker is away: a TLS try that failed
    # must leave nothing behind that keeps later tries from connecting.
    broker = Broker(session, "mosquitto-tls", tls=tls, running=False)
    url = f"mqtts://localhost:{broker.port}"
    program = Program(session, "tls", sim.link, "--mqtt", url, "--mqtt-ca", tls["ca"], "--mqtt-id", "hall",
                      "--mqtt-discovery", "off")
    # The system's certificates, which here are our CA.
    system = Program(session, "system", "/dev/null-unit", "--mqtt", url, "--mqtt-id", "system",
                     "--mqtt-discovery", "off", env={"SSL_CERT_FILE": tls["ca"]})
    # Without our CA, the system's do not know the broker's certificate.
    untrusted = Program(session, "untrusted", "/dev/null-unit", "--mqtt", url, "--mqtt-id", "untrusted")
    for p in (program, system):
        wait_for(lambda: p.said("could not connect"), harness.START_TIMEOUT_S, f"{p.process.name}: no broker")
    broker.start()
    ha = HomeAssistant(broker, ca=tls["ca"])
    wait_for(lambda: ha.last(f"{BASE}/availability") == "online", 10, "online over TLS")
    wait_for_the_states(ha, sim)
    wait_for(lambda: ha.last("plenvo/system/line"), 10, "the system's certificates after a failed try")
    expect(not [t for t in ha.messages if t.startswith("homeassistant/")], "discovery though it is off")
    line = wait_for(lambda: untrusted.said("refused the connection"), harness.START_TIMEOUT_S,
                    "the TLS refusal on stderr")
    expect("TLS" in line[0] and "certificate" in line[0], f"stderr {line}")
    for p in (program, system, untrusted):
        expect(p.process.terminate() == 0, f"{p.process.name} SIGTERM")
    ha.wait(f"{BASE}/availability", "offline", "offline at a clean end")
    ha.close()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)

    harness.limit_whole_file(WHOLE_FILE_LIMIT_S)
    failures = 0
    with harness.Session(sys.argv[1]) as session:
        passwords = os.path.join(session.folder, "passwords")
        subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, "ha", "s3cret"], check=True,
                       capture_output=True)
        broker = Broker(session, "mosquitto", password_file=passwords)
        sim = session.start_sim()
        password_file = os.path.join(session.folder, "password")
        with open(password_file, "w") as file:
            file.write("s3cret\n")
        presets = os.path.join(session.folder, "presets")
        os.makedirs(presets)
        with open(os.path.join(presets, "evening"), "w") as preset:
            preset.write("# films\npower on\noutput 1080i\ntint 5\n")
        ctx = {"session": session, "broker": broker, "sim": sim, "password": "s3cret", "presets": presets,
               "ha": HomeAssistant(broker, "ha", "s3cret")}
        ctx["program"] = Program(session, "hall", sim.link, "--mqtt", f"mqtt://ha@127.0.0.1:{broker.port}",
                                 "--mqtt-password-file", password_file, "--mqtt-id", "hall",
                                 "--mqtt-presets", presets)
        for check in (discovery_appears_with_every_setting, set_topics_reach_the_unit_as_frames,
                      front_panel_reaches_the_state_topic, bad_payloads_and_refusals_send_nothing,
                      reconnects_and_republishes_after_a_broker_restart, the_last_will_says_offline_on_sigkill,
                      forget_clears_the_retained_messages, a_refused_password_is_named, tls_with_a_ca_of_our_own):
            try:
                check(ctx)
                print(f"ok   {check.__name__}", flush=True)
            except CheckFailed as failure:
                failures += 1
                print(f"FAIL {check.__name__}: {failure}", flush=True)
        ctx["ha"].close()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
