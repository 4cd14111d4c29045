#include "stress/fuzz.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/clock.h"
#include "base/error.h"
#include "runtime/failures.h"
#include "runtime/gauge.h"
#include "runtime/guard.h"
#include "runtime/loader.h"
#include "base/printed.h"
#include "runtime/services.h"
#include "runtime/variables.h"

namespace {

// What the room of a text buffer holds before each call: no NUL, so a
// callback that leaves its text unterminated is seen.
enum : char { text_fill_byte = '#' };


// One element callback and everything needed to call and check it.
struct Target {
    int element = 0;
    std::string routine;  // as the host names it: "needle callback of element 2 (needle)"
    const ElementKind* kind = nullptr;
    uint32_t version = 0;  // the gauge header's
    const CallbackRule* rule = nullptr;
    ElementHeader* record = nullptr;
    ModuleVar* var = nullptr;        // the ModuleVar handed over, or the string's first
    ModuleVar* input_var = nullptr;  // where the input goes, null if nowhere
    double* input_cell = nullptr;
    char* text = nullptr;            // string: the host's buffer
    size_t room = 0;                 // char_count + 1
    size_t text_size = 0;            // room and the guard bytes after it
    CallSite site;                   // for the guarded call, naming module and routine
    FuzzValues values;
    uint64_t calls = 0;
    uint64_t faults = 0;
};

// 17 significant digits let any finite double be read back exactly; 0.1 comes out as
// 0.10000000000000001.
std::string number(double v)
{
    return printed("%.17g", v);
}

// The bit pattern stands beside the decimal form because NaNs with different payloads can print
// alike. For 1.0 the text is "input 1 (0x3FF0000000000000)".
std::string input_text(double x)
{
    return "input " + number(x) + " (" + printed("0x%016" PRIX64, bits_of(x)) + ")";
}

std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

ModuleVar* own_var(const Gauge& gauge, uint32_t token)
{
    for (ModuleVar* v : gauge.own_vars()) {
        if (v->var_id == token) {
            return v;
        }
    }
    return nullptr;
}

// The callback elements of the gauge, in the order the host updates them.
std::vector<Target> find_targets(Gauge& gauge, Variables& variables, const GaugeRules* rules,
                                 std::vector<std::string>& problems)
{
    std::vector<Target> targets;
    std::vector<const CallbackRule*> matched;
    const GaugeLayout& layout = gauge.layout();
    for (size_t i = 0; i < layout.elements.size(); ++i) {
        const ElementInfo& info = layout.elements[i];
        ElementHeader* e = info.record;
        Target t;
        t.element = static_cast<int>(i);
        t.record = e;
        t.kind = element_kind(info.type);
        const CallbackUse cb = t.kind->callback(e, layout.version);
        if (!cb.what) {
            continue;
        }
        t.version = layout.version;
        t.routine = std::string(cb.what) + " of " + info.label;
        t.var = cb.var;
        if (cb.shape == CallbackShape::value) {
            // The text the callback writes, and the guard after it.
            auto* s = reinterpret_cast<StringElement*>(e);
            const ElementState& st = gauge.state(t.element);
            t.text = s->text_buffer;
            t.room = s->char_count + 1;
            t.text_size = st.text.size();
            if (t.text != st.text.data() || t.text_size < t.room) {
                problems.push_back(t.routine + ": text_buffer is not the host's buffer");
                continue;
            }
        }
        t.rule = rules ? rule_for(rules->callbacks, e) : nullptr;
        if (t.rule) {
            matched.push_back(t.rule);
        }
        if (t.rule && t.rule->own_token) {
            t.input_var = own_var(gauge, t.rule->own_token);
            if (!t.input_var) {
                problems.push_back(t.routine + ": the gauge bound no variable of its own with token " +
                                   hex(t.rule->own_token));
                continue;
            }
        } else if (t.var->var_id) {
            t.input_var = t.var;
        }
        if (t.input_var) {
            t.input_cell = variables.cell(t.input_var->var_id);
        }
        targets.push_back(t);
    }
    if (rules) {
        for (const CallbackRule& r : rules->callbacks) {
            if (std::find(matched.begin(), matched.end(), &r) == matched.end()) {
                problems.push_back("no element callback for the " + std::string(r.what));
            }
        }
    }
    return targets;
}

// Calls the target once with input x and checks it. Empty when all is well,
// else what went wrong, in one line.
std::string call_once(Module& module, Variables& variables, Target& t, double x, OracleState& state)
{
    if (t.input_var) {
        *t.input_cell = x;
        refresh_var(*t.input_var, variables);
    }
    const double var_before = t.var->var_value;
    if (t.text) {
        std::memset(t.text, text_fill_byte, t.room);
    }
    const CallSite& site = t.site;
    std::string error;
    double result = 0.0;
    bool returned = false;
    returned = guarded(site, [&] { result = t.kind->call(t.record, t.version, t.var); }, error);

    std::string faults;
    auto fault = [&](const std::string& what) { faults += (faults.empty() ? "" : "; ") + what; };
    if (!returned) {
        // The guard's line names the module and the routine; the caller does too.
        const std::string prefix = module.name() + ": " + t.routine + ": ";
        fault(error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error);
    }
    std::string text;
    bool text_ok = false;
    if (t.text) {
        if (std::any_of(t.text + t.room, t.text + t.text_size, [](char c) { return c != text_guard_byte; })) {
            fault("wrote past its text buffer of " + std::to_string(t.room) + " bytes (char_count " +
                  std::to_string(t.room - 1) + " + 1)");
            std::memset(t.text + t.room, text_guard_byte, t.text_size - t.room);
        }
        if (const void* nul = std::memchr(t.text, 0, t.room)) {
            text.assign(t.text, static_cast<size_t>(static_cast<const char*>(nul) - t.text));
            text_ok = true;
        } else if (returned) {
            fault("left its text without a NUL in " + std::to_string(t.room) + " bytes");
        }
    }
    if (t.rule && returned) {
        Expected e;
        t.rule->expect(x, state, e);
        if (!same_value(result, e.value)) {
            fault("returned " + number(result) + ", expected " + number(e.value));
        }
        if (t.input_var && !same_value(t.input_var->var_value, e.var_value)) {
            fault("left var_value " + number(t.input_var->var_value) + ", expected " + number(e.var_value));
        }
        if (t.input_var != t.var && !same_value(t.var->var_value, var_before)) {
            fault("changed its ModuleVar's var_value from " + number(var_before) + " to " +
                  number(t.var->var_value));
        }
        if (e.has_text && text_ok && text != e.text) {
            fault("wrote " + quoted(text) + ", expected " + quoted(e.text));
        }
        if (!faults.empty() && !e.context.empty()) {
            faults += " (" + e.context + ")";
        }
    }
    return faults;
}

// Puts the gauge in the phase through its mouse areas; false with the
// problem written.
bool enter_phase(Gauge& gauge, const FuzzPhase& phase, std::string& problem)
{
    // Clicks act on the gauge as earlier phases left it, so a phase's list starts from the state
    // after the one before, and a phase without clicks keeps that state. A failure part way leaves
    // the earlier clicks in effect.
    for (const PixelPoint& p : phase.clicks) {
        int area = -1;
        if (!gauge.click(p.x, p.y, &area)) {
            problem = gauge.error();
            return false;
        }
        if (area < 0) {
            problem = "click at " + std::to_string(p.x) + "," + std::to_string(p.y) + " for phase " + phase.name +
                      " hit no mouse area";
            return false;
        }
    }
    return true;
}

// " [MIN]" after a routine's name, nothing for the one phase of most gauges.
std::string phase_tag(const FuzzPhase& phase)
{
    return phase.name[0] ? std::string(" [") + phase.name + "]" : std::string();
}

}  // namespace

void FuzzTally::add(const FuzzTally& other)
{
    calls += other.calls;
    faults += other.faults;
    callbacks += other.callbacks;
    seconds += other.seconds;
}

FuzzTally fuzz_gauge(Module& module, Gauge& gauge, Variables& variables, const GaugeRules* rules,
                     const FuzzOptions& options, std::ostream& out, std::ostream& err)
{
    FuzzTally tally;
    const std::string who = module.name() + ": gauge " + quoted(gauge.name());
    std::vector<std::string> problems;
    std::vector<Target> targets = find_targets(gauge, variables, rules, problems);
    for (const std::string& p : problems) {
        err << module.name() << ": " << p << "\n";
        ++tally.faults;
    }
    out << who << (rules ? "" : " (no rules for this gauge: crash and text-buffer checks only)") << "\n";
    if (targets.empty()) {
        out << "  no element callbacks\n";
        return tally;
    }
    for (Target& t : targets) {
        t.site = {&module.name(), &module.bounds(), &gauge, t.routine};
    }
    const std::vector<FuzzPhase> one_phase = {{"", {}}};
    const std::vector<FuzzPhase>& phases = rules && !rules->phases.empty() ? rules->phases : one_phase;
    const Specials specials =
        options.specials ? options.specials : special_values(rules ? rules->edges : std::vector<double>{});
    OracleState state;
    for (size_t p = 0; p < phases.size(); ++p) {
        const FuzzPhase& phase = phases[p];
        std::string problem;
        if (!enter_phase(gauge, phase, problem)) {
            err << problem << "\n";
            ++tally.faults;
            return tally;
        }
        state.phase = static_cast<int>(p);
        for (Target& t : targets) {
            t.values = fuzz_values(stream_seed(options.seed, gauge.name().c_str(), t.element * 16 + p), specials);
            t.calls = t.faults = 0;
        }
        const double start = seconds_now();
        for (uint64_t n = 0; n < options.calls; ++n) {
            for (Target& t : targets) {
                if (t.faults >= options.fault_limit) {
                    continue;
                }
                const double x = next_value(t.values);
                const std::string faults = call_once(module, variables, t, x, state);
                ++t.calls;
                if (!faults.empty()) {
                    if (t.faults < options.shown_faults) {
                        err << module.name() << ": " << t.routine << phase_tag(phase) << ": " << input_text(x)
                            << ": " << faults << "\n";
                    }
                    ++t.faults;
                }
            }
        }
        tally.seconds += seconds_now() - start;
        for (const Target& t : targets) {
            out << "  " << t.routine << phase_tag(phase);
            if (t.rule) {
                out << ", " << t.rule->what;
            }
            out << ": " << t.calls << " calls, " << t.faults << " faults";
            if (t.faults >= options.fault_limit) {
                out << " (stopped at " << options.fault_limit << ")";
            }
            if (rules && !t.rule) {
                out << " (no rule for this callback: crash and text-buffer checks only)";
            }
            out << "\n";
            tally.calls += t.calls;
            tally.faults += t.faults;
            ++tally.callbacks;
        }
    }
    return tally;
}

FuzzTally fuzz_module(const std::string& path, const FuzzOptions& options, std::ostream& out, std::ostream& err)
{
    FuzzTally tally;
    std::unique_ptr<Module> module;
    try {
        module = Module::open(path);
    } catch (const HostError& e) {
        err << e.what() << "\n";
        ++tally.faults;
        return tally;
    }
    for (GaugeHeader* header : module->gauges()) {
        // Each gauge has its own Variables and Failures, so values left by one do not reach the
        // next. They are declared before the gauge and so are destroyed after it.
        Variables variables;
        Failures failures;
        for (auto [token, value] : options.sets) {
            variables.set(token, value);
        }
        std::unique_ptr<Gauge> gauge;
        try {
            gauge = std::make_unique<Gauge>(*module, header, variables, failures);
            // The module is connected once, after a Gauge has been constructed and before its
            // install. If the first construction throws, the next gauge to be constructed brings
            // this about.
            if (!module->connected()) {
                module->connect(host_services());
            }
        } catch (const HostError& e) {
            err << e.what() << "\n";
            ++tally.faults;
            continue;
        }
        if (!gauge->install()) {
            err << gauge->error() << "\n";
            ++tally.faults;
            continue;
        }
        const GaugeRules* rules = options.rules ? find_rules(*options.rules, gauge->name()) : nullptr;
        tally.add(fuzz_gauge(*module, *gauge, variables, rules, options, out, err));
        // Reached even if fuzz_gauge stopped early, so every installed gauge is killed; a failure
        // here adds a fault to the counts already taken.
        if (!gauge->kill()) {
            err << gauge->error() << "\n";
            ++tally.faults;
        }
    }
    return tally;
}
