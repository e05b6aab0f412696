// The expression engine on a fixed mix of representative expressions, each
// its own case, beside the same computations as Lua chunks loaded and called
// afresh every time (this engine reads its text anew at every evaluation
// too). After the runs the ratio Lua time / engine time is printed per case.
// The engine's cases also count heap allocations made during evaluation,
// which must stay 0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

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

// Every heap allocation of the process is counted, so a case can tell
// whether the evaluation allocated.
static size_t gAllocations = 0;
void* operator new(size_t n) {
    ++gAllocations;
    void* p = std::malloc(n != 0 ? n : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

struct BenchCase {
    const char* name;
    const char* expr;  // for the text expansion case, the template
    const char* lua;
    bool expand;
};

const BenchCase kCases[] = {
    {"arithmetic", "1+2*3-4/2", "return 1+2*3-4/2", false},
    {"field_check", "QTY#>0&&FN$TRIM(NAME$)<>''", "return QTY>0 and NAME:match('^%s*(.-)%s*$')~=''",
     false},
    {"wildcard", "CODE$=='AB*'", "return string.upper(string.sub(CODE,1,2))=='AB'", false},
    {"chained_assignment", "A#=B#=5", "B=5 A=B return A", false},
    {"report_line", "Item [CODE$] qty [QTY#*2] units",
     "return 'Item '..CODE..' qty '..tostring(QTY*2)..' units'", true},
};

void SetUpRuntime() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    DynInit();
    VarInitSystem();
    uint16_t m = AreaMark();
    ExprCheck(STR("QTY#=12.5;NAME$='Bolt';CODE$='ab123'"));
    AreaRelease(m);
}

void BM_Pellinor(benchmark::State& state, const BenchCase* c) {
    SetUpRuntime();
    StrRef text = StrFromC(c->expr);
    size_t before = gAllocations;
    for (auto _ : state) {
        uint16_t m = AreaMark();
        if (c->expand) {
            benchmark::DoNotOptimize(TextExpand(text, 0).len);
        } else {
            benchmark::DoNotOptimize(ExprEval(text));
        }
        AreaRelease(m);
    }
    state.counters["allocs"] = static_cast<double>(gAllocations - before);
}

#ifdef PELLINOR_HAVE_LUA
void BM_Lua(benchmark::State& state, const BenchCase* c) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushnumber(L, 12.5);
    lua_setglobal(L, "QTY");
    lua_pushstring(L, "Bolt");
    lua_setglobal(L, "NAME");
    lua_pushstring(L, "ab123");
    lua_setglobal(L, "CODE");
    for (auto _ : state) {
        if (luaL_loadstring(L, c->lua) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        lua_pop(L, 1);
    }
    lua_close(L);
}
#endif

// Keeps the time per iteration of every run, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
   public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void PrintRatios() const {
        std::printf("\nratio Lua load-and-call / engine (higher is faster):\n");
        for (const BenchCase& c : kCases) {
            auto p = times_.find(std::string("pellinor/") + c.name);
            auto l = times_.find(std::string("lua/") + c.name);
            if (p == times_.end() || l == times_.end() || p->second <= 0) {
                std::printf("  %-20s (no Lua baseline)\n", c.name);
                continue;
            }
            std::printf("  %-20s %6.2fx\n", c.name, l->second / p->second);
        }
    }

   private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const BenchCase& c : kCases) {
        benchmark::RegisterBenchmark((std::string("pellinor/") + c.name).c_str(), BM_Pellinor, &c);
#ifdef PELLINOR_HAVE_LUA
        benchmark::RegisterBenchmark((std::string("lua/") + c.name).c_str(), BM_Lua, &c);
#endif
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
