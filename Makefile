# make run: install, build (Release) and start Quillory.
# make test: install, build with sanitizers and run every test suite.
JOBS ?= $(shell nproc)

.PHONY: run test deps ui build build-test bench clean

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

bench: build
	@cmake --build build -j $(JOBS) --target benchmarks
	@for b in build/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build build-test
