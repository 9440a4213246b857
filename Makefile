# make run: install, build (Release) and start Quillory.
# make test: install, build with sanitizers and run every test suite.
JOBS ?= $(shell nproc)

# ccache keys on paths below this checkout, not on where it lies, so a fresh clone takes its
# objects from the cache (CMake's unity files name absolute paths: those units hit through the
# preprocessed source), and caches units built with the shared precompiled header, which it
# does only with the two sloppiness settings for it.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: run test deps ui build build-test bench fuzz clean

deps:
	@bash scripts/install-deps

# The front-end is built first: its files are embedded in the program. Vite runs only when a
# file of the front-end changed since its last build.
UI_SOURCES := $(shell find ui/src ui/public ui/design ui/index.html ui/package.json \
	ui/package-lock.json ui/tsconfig.json ui/vite.config.ts -type f 2>/dev/null)

ui/dist/index.html: $(UI_SOURCES) | deps
	@cd ui && npm run --silent build

ui: deps ui/dist/index.html

# Configured once; ninja re-runs CMake by itself when a CMake file changes.
build: ui
	@[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DQUILLORY_TESTS=OFF -DQUILLORY_BENCH=ON >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@bash scripts/run

build-test: ui
	@[ -f build-test/build.ninja ] || cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DQUILLORY_SANITIZE=ON -DQUILLORY_BENCH=OFF -DQUILLORY_UPDATE_TEST_KEY=ON >/dev/null
	@cmake --build build-test -j $(JOBS)

test: build-test
	@bash scripts/test

# make fuzz FUZZ_SECONDS=600: every fuzz target in turn for that many seconds, each growing its
# corpus in build-test/fuzz/; stops at the first finding, whose input is left beside the corpus.
FUZZ_SECONDS ?= 60
fuzz: build-test
	@while read -r binary args; do \
		name=$$(basename $$binary); dir=build-test/fuzz/$$name; mkdir -p $$dir/corpus; \
		echo "== $$name for $(FUZZ_SECONDS) s"; \
		$$binary -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
			-artifact_prefix=$$dir/ $$dir/corpus $$args 2>$$dir/log \
			|| { tail -n 40 $$dir/log; echo "$$name: finding in $$dir"; exit 1; }; \
		grep -E '^stat::number_of_executed_units' $$dir/log; \
	done < build-test/fuzz_targets.txt

bench: build
	@cmake --build build -j $(JOBS) --target benchmarks
	@for b in build/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build build-test
