# make run: install, build (Release) and start Quillory.
# make test: install, build with sanitizers and run every test suite.
JOBS ?= $(shell nproc)

.PHONY: run test deps ui build build-test bench clean

deps:
	@bash scripts/install-deps

# The front-end is built first: its files are embedded in the program.
ui: deps
	@if [ -f ui/package.json ]; then cd ui && npm run --silent build; fi

build: ui
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORY_TESTS=OFF -DQUILLORY_BENCH=ON >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@bash scripts/run

build-test: ui
	@cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLORY_SANITIZE=ON -DQUILLORY_BENCH=OFF -DQUILLORY_UPDATE_TEST_KEY=ON >/dev/null
	@cmake --build build-test -j $(JOBS)

test: build-test
	@bash scripts/test

bench: build
	@for b in build/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build build-test
