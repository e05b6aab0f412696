// The expression engine on a fixed mix of representative expressions, each
// its own case, beside Lua 5.4 doing the same work, in one run:
// - engine/seen: the same text evaluated over and over, as applications
//   evaluate their field checks, assignments and report columns;
// - engine/new: a text not seen before at every evaluation (a cycle of
//   variants far longer than what the engine's cache remembers);
// - lua_cached/seen: Lua as a program that embeds it is written, keeping the
//   compiled function of each text in a table keyed by the text and calling
//   it (lua_pcall);
// - lua_load/new: Lua loading each variant afresh (luaL_loadstring +
//   lua_pcall).
// Every case is repeated; the medians give the ratios printed at the end
// (Lua time / engine time, higher is faster), with the range of the
// repetitions. The engine's runs count every heap allocation made while they
// evaluate (malloc and its relatives, which operator new and the runtime's
// memory blocks also reach), which must stay 0.
//
// Run: make bench && build-bench/bench_expr
// (PELLINOR_EXPR_CACHE=0 in the environment runs the engine without its
// cache of prepared expressions.)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/textexpand.h"
#include "expr/variables.h"

#ifdef PELLINOR_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

// Every heap allocation of the process is counted by taking the C library's
// allocator entry points and passing them on to its own implementation.
extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t n);
void* __libc_memalign(size_t alignment, size_t n);
void __libc_free(void* p);
}
static size_t gAllocations = 0;
extern "C" {
void* malloc(size_t n) {
    ++gAllocations;
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    ++gAllocations;
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    ++gAllocations;
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    ++gAllocations;
    return __libc_memalign(alignment, n);
}
void* memalign(size_t alignment, size_t n) {
    ++gAllocations;
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    ++gAllocations;
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) {
    __libc_free(p);
}
}

namespace {

constexpr int kRepetitions = 7;
constexpr double kMinSeconds = 0.2;
constexpr int kVariants = 65536;  // texts of a "new" run, far more than the cache notes

struct BenchCase {
    const char* name;
    const char* expr;  // for the text expansion case, the template
    const char* lua;
    bool expand;
};

// The Lua texts do the engine's work: a trimmed text is tested for a
// non-blank byte, the wildcard ⟨AB*⟩ is a case-blind prefix comparison, and
// numbers are printed as the engine prints them (no ".0").
const BenchCase kCases[] = {
    {"arithmetic", "1+2*3-4/2", "return 1+2*3-4/2", false},
    {"field_check", "QTY#>0&&FN$TRIM(NAME$)<>''", "return QTY>0 and NAME:find('%S')~=nil", false},
    {"wildcard", "CODE$=='AB*'", "return string.upper(string.sub(CODE,1,2))=='AB'", false},
    {"chained_assignment", "A#=B#=5", "B=5 A=B return A", false},
    {"report_line", "Item [CODE$] qty [QTY#*2] units",
     "return 'Item '..CODE..' qty '..string.format('%.14g',QTY*2)..' units'", true},
};

// A variant of the case's text never evaluated before: a leading statement
// with its own number (inside the first bracket of a template).
std::string EngineVariant(const BenchCase& c, int k) {
    std::string text = c.expr;
    std::string lead = std::to_string(k) + ";";
    if (c.expand) return text.insert(text.find('[') + 1, lead);
    return lead + text;
}
std::string LuaVariant(const BenchCase& c, int k) {
    return "local _=" + std::to_string(k) + " " + c.lua;
}

void SetUpRuntime() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    DynInit();
    VarInitSystem();
    const char* cache = std::getenv("PELLINOR_EXPR_CACHE");
    if (cache != nullptr && std::strcmp(cache, "0") == 0) ExprCacheEnable(0);
    uint16_t m = AreaMark();
    ExprCheck(STR("QTY#=12.5;NAME$='Bolt';CODE$='ab123'"));
    AreaRelease(m);
}

void EngineEval(const BenchCase* c, StrRef text) {
    uint16_t m = AreaMark();
    if (c->expand) {
        benchmark::DoNotOptimize(TextExpand(text, 0).len);
    } else {
        benchmark::DoNotOptimize(ExprEval(text));
    }
    AreaRelease(m);
}

void BM_EngineSeen(benchmark::State& state, const BenchCase* c) {
    SetUpRuntime();
    StrRef text = StrFromC(c->expr);
    size_t before = gAllocations;
    for (auto _ : state) EngineEval(c, text);
    state.counters["allocs"] = static_cast<double>(gAllocations - before);
}

void BM_EngineNew(benchmark::State& state, const BenchCase* c) {
    SetUpRuntime();
    std::vector<std::string> texts;
    for (int k = 0; k < kVariants; ++k) texts.push_back(EngineVariant(*c, k));
    std::vector<StrRef> refs;
    for (const std::string& t : texts) {
        refs.push_back(StrMake(const_cast<char*>(t.data()), static_cast<uint16_t>(t.size())));
    }
    size_t before = gAllocations;
    size_t k = 0;
    for (auto _ : state) {
        EngineEval(c, refs[k]);
        if (++k == refs.size()) k = 0;
    }
    state.counters["allocs"] = static_cast<double>(gAllocations - before);
}

#ifdef PELLINOR_HAVE_LUA
lua_State* LuaNew() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushnumber(L, 12.5);
    lua_setglobal(L, "QTY");
    lua_pushstring(L, "Bolt");
    lua_setglobal(L, "NAME");
    lua_pushstring(L, "ab123");
    lua_setglobal(L, "CODE");
    return L;
}

// The compiled function of each text is kept in a table (stack slot 1)
// keyed by the text.
void BM_LuaCached(benchmark::State& state, const BenchCase* c) {
    lua_State* L = LuaNew();
    lua_newtable(L);
    for (auto _ : state) {
        if (lua_getfield(L, 1, c->lua) != LUA_TFUNCTION) {
            lua_pop(L, 1);
            if (luaL_loadstring(L, c->lua) != LUA_OK) {
                state.SkipWithError(lua_tostring(L, -1));
                break;
            }
            lua_pushvalue(L, -1);
            lua_setfield(L, 1, c->lua);
        }
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        lua_pop(L, 1);
    }
    lua_close(L);
}

void BM_LuaLoad(benchmark::State& state, const BenchCase* c) {
    lua_State* L = LuaNew();
    std::vector<std::string> texts;
    for (int k = 0; k < kVariants; ++k) texts.push_back(LuaVariant(*c, k));
    size_t k = 0;
    for (auto _ : state) {
        if (luaL_loadstring(L, texts[k].c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        lua_pop(L, 1);
        if (++k == texts.size()) k = 0;
    }
    lua_close(L);
}
#endif

// The run names of a case.
std::string RunName(const char* kind, const BenchCase& c) {
    return std::string(kind) + "/" + c.name;
}

// Keeps the time per iteration of every repetition, to print the medians,
// ranges and ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
   public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            times_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
            auto a = r.counters.find("allocs");
            if (a != r.counters.end()) allocs_[r.run_name.function_name] += a->second.value;
        }
    }

    void PrintSummary() const {
        std::printf("\nmedian ns per evaluation [range] over %d repetitions:\n", kRepetitions);
        std::printf("  %-20s %-22s %-22s %-22s %-22s\n", "case", "engine/seen", "engine/new",
                    "lua_cached/seen", "lua_load/new");
        for (const BenchCase& c : kCases) {
            std::printf("  %-20s %-22s %-22s %-22s %-22s\n", c.name,
                        Cell(RunName("engine/seen", c)).c_str(),
                        Cell(RunName("engine/new", c)).c_str(),
                        Cell(RunName("lua_cached/seen", c)).c_str(),
                        Cell(RunName("lua_load/new", c)).c_str());
        }
        std::printf("\nratios of the medians, Lua / engine (higher is faster):\n");
        std::printf("  %-20s %-28s %-28s %s\n", "case", "lua_cached / engine seen",
                    "lua_load / engine new", "engine allocations");
        for (const BenchCase& c : kCases) {
            double seen = Median(RunName("engine/seen", c));
            double fresh = Median(RunName("engine/new", c));
            double cached = Median(RunName("lua_cached/seen", c));
            double load = Median(RunName("lua_load/new", c));
            double allocs = Allocs(RunName("engine/seen", c)) + Allocs(RunName("engine/new", c));
            std::printf("  %-20s %-28s %-28s %.0f\n", c.name, Ratio(cached, seen).c_str(),
                        Ratio(load, fresh).c_str(), allocs);
        }
        struct rusage u;
        getrusage(RUSAGE_SELF, &u);
        std::printf("\nmemory: %ld KB maximum resident (the whole run, Lua included)\n",
                    u.ru_maxrss);
    }

   private:
    double Median(const std::string& name) const {
        auto it = times_.find(name);
        if (it == times_.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    std::string Cell(const std::string& name) const {
        auto it = times_.find(name);
        if (it == times_.end() || it->second.empty()) return "-";
        auto [lo, hi] = std::minmax_element(it->second.begin(), it->second.end());
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1f [%.1f-%.1f]", Median(name), *lo, *hi);
        return buf;
    }
    static std::string Ratio(double lua, double engine) {
        if (lua <= 0 || engine <= 0) return "(no Lua baseline)";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2fx", lua / engine);
        return buf;
    }
    double Allocs(const std::string& name) const {
        auto it = allocs_.find(name);
        return it == allocs_.end() ? 0 : it->second;
    }

    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> allocs_;
};

void Register(const std::string& name, void (*fn)(benchmark::State&, const BenchCase*),
              const BenchCase* c) {
    benchmark::RegisterBenchmark(name.c_str(), fn, c)
        ->Repetitions(kRepetitions)
        ->MinTime(kMinSeconds)
        ->ReportAggregatesOnly(false);
}

}  // namespace

int main(int argc, char** argv) {
    for (const BenchCase& c : kCases) {
        Register(RunName("engine/seen", c), BM_EngineSeen, &c);
        Register(RunName("engine/new", c), BM_EngineNew, &c);
#ifdef PELLINOR_HAVE_LUA
        Register(RunName("lua_cached/seen", c), BM_LuaCached, &c);
        Register(RunName("lua_load/new", c), BM_LuaLoad, &c);
#endif
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
