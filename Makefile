# The two commands a fresh machine needs: `make run` and `make test`.
# `make help` lists every target.
BUILD        ?= build
BENCH_BUILD  ?= build-bench
FUZZ_BUILD   ?= build-fuzz
PACKAGE_BUILD ?= build-package
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_FLAGS  ?=
# CI treats warnings as errors.
ifdef CI
  CMAKE_FLAGS += -DTESSARY_WERROR=ON
endif

# CMake's generated Makefiles call make recursively; without this every level
# announces the directory it enters and leaves.
MAKEFLAGS += --no-print-directory

# What the demo needs, and nothing else: the library, the two programs, the
# image files they read and the window closer of the headless run.
DEMO_TARGETS = tessary-app tessary-single tessary-demo-images tessary-close-window
# What the reference documentation's pictures need.
DOC_TARGETS = tessary-make-doc-pictures tessary-example-offscreen

.PHONY: all help setup configure build test run bench fuzz docs package clean

all: build

help: ## List the targets
	@echo "Usage: make <target> [BUILD=dir] [JOBS=n] [FUZZ_SECONDS=s]"
	@echo
	@grep -E '^[a-z-]+:.*## ' $(MAKEFILE_LIST) | sed -E 's/^([a-z-]+):.*## (.*)/  \1\t\2/' | expand -t 12

setup: ## Install the Debian packages the build, tests and demo need (with sudo when not root)
	@scripts/setup.sh

configure: setup
	@echo "==> Configuring $(BUILD)/ with CMake"
	@cmake -S . -B $(BUILD) --log-level=WARNING $(CMAKE_FLAGS) >/dev/null

build: configure ## Build the library, the demo, the tests and the benchmarks
	@echo "==> Building everything in $(BUILD)/ (the first time takes a few minutes)"
	@cmake --build $(BUILD) -j$(JOBS)

test: build ## Build everything, then run all tests (unit and end-to-end)
	@echo "==> Running the tests (ctest in $(BUILD)/, about two minutes)"
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

run: configure ## Build only the demo and start it (on a virtual display when there is none)
	@echo "==> Building the demo (the library, tessary, tessary-single and the image files)"
	@cmake --build $(BUILD) -j$(JOBS) --target $(DEMO_TARGETS)
	@echo "==> Starting the demo; close its window, or press Escape or Ctrl+Q, to end it"
	@scripts/run-demo.sh $(BUILD)

bench: setup ## Build the benchmarks (Release) and run them; tables in build-bench/results/
	@echo "==> Configuring $(BENCH_BUILD)/ (Release, no tests)"
	@cmake -S . -B $(BENCH_BUILD) --log-level=WARNING -DCMAKE_BUILD_TYPE=Release -DTESSARY_BUILD_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@echo "==> Building the benchmarks"
	@cmake --build $(BENCH_BUILD) -j$(JOBS)
	@scripts/bench.sh $(BENCH_BUILD)

fuzz: setup ## Fuzz the PNG loader for FUZZ_SECONDS seconds (default 60) with clang and sanitizers
	@echo "==> Building the PNG loader's fuzzer in $(FUZZ_BUILD)/, then fuzzing for $(FUZZ_SECONDS) s"
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/fuzz.sh $(FUZZ_BUILD)

docs: configure ## Build the reference documentation (HTML) into build/docs; a Doxygen warning fails it
	@echo "==> Drawing the documentation's pictures"
	@cmake --build $(BUILD) -j$(JOBS) --target $(DOC_TARGETS)
	@echo "==> Writing the reference documentation to $(BUILD)/docs/html"
	@scripts/docs.sh $(BUILD)/docs $(BUILD)

package: setup ## Build the Debian package (shared library, headers, docs, examples) into build-package/packages
	@echo "==> Configuring $(PACKAGE_BUILD)/ (Release, shared library, no tests)"
	@cmake -S . -B $(PACKAGE_BUILD) --log-level=WARNING -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
		-DTESSARY_BUILD_TESTS=OFF -DTESSARY_BUILD_BENCH=OFF -DTESSARY_BUILD_APP=OFF $(CMAKE_FLAGS) >/dev/null
	@echo "==> Building the library and the documentation's pictures"
	@cmake --build $(PACKAGE_BUILD) -j$(JOBS)
	@scripts/docs.sh $(PACKAGE_BUILD)/docs $(PACKAGE_BUILD)
	@echo "==> Making the .deb"
	@cd $(PACKAGE_BUILD) && cpack -G DEB

clean: ## Remove every build directory
	rm -rf $(BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD) build-asan build-tsan build-portable
