# The two set-up commands: `make run` builds and starts the program,
# `make test` builds and runs every test. Both install what the build needs.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run reset-data test scale sanitize bench fuzz fuzz-long crash-long clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/pellinor $(ARGS)

# Puts the sample data back in the build's device root (the first start
# loads them into an empty data folder; rebuilding never touches the data).
reset-data: build
	$(BUILD)/pellinor-tool sample-data --replace

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

# The scale test with 50 terminals saving movements at once on one database
# whose server forces every commit to disk: first each terminal pausing
# 0 to 0.5 s before each movement, as a quick clerk does, then flat out.
SCALE = PELLINOR_PG_DURABLE=1 PELLINOR_SCALE_RUNS=50 PELLINOR_SCALE_MOVEMENTS=20
scale: build
	$(SCALE) PELLINOR_SCALE_PAUSE=250 $(BUILD)/tests/test_maintenance --gtest_filter='Scale.*'
	$(SCALE) PELLINOR_SCALE_PAUSE=0 $(BUILD)/tests/test_maintenance --gtest_filter='Scale.*'

# The crash harness in its long form: every I/O point of the document
# saves, the flush, the import and the reorganisation with kills, power cuts
# and torn power cuts, random kills and every failing write and sync
# (make test runs the short form).
crash-long: build
	cd $(BUILD) && PELLINOR_CRASH_LONG=1 ctest -j $(JOBS) --output-on-failure -R 'Crash'

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLINOR_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest -j $(JOBS) --output-on-failure

bench: deps
	scripts/install-deps.sh libbenchmark-dev libsqlite3-dev liblua5.4-dev
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLINOR_BENCH=ON -DPELLINOR_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)

# The libFuzzer targets of fuzz/, built with clang (not run by CI).
fuzz: deps
	scripts/install-deps.sh clang libclang-rt-14-dev
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPELLINOR_FUZZ=ON -DPELLINOR_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)

# The targets that read expressions, templates and procedures, each for
# FUZZ_SECONDS from its seeds with inputs up to the longest text the runtime
# holds from the start, so that nesting and length limits are reached. The
# inputs found go to build-fuzz/corpus-long/, never to the seeds.
FUZZ_SECONDS ?= 60
FUZZ_LONG = fuzz_expr fuzz_textexpand fuzz_proc fuzz_exec
fuzz-long: fuzz
	for t in $(FUZZ_LONG); do \
	  mkdir -p $(BUILD)-fuzz/corpus-long/$$t && \
	  $(BUILD)-fuzz/fuzz/$$t $(BUILD)-fuzz/corpus-long/$$t fuzz/corpus/$${t#fuzz_} \
	    -max_len=65535 -len_control=0 -max_total_time=$(FUZZ_SECONDS) || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-bench $(BUILD)-fuzz
