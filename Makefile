# One entry point for people and CI. `make test` installs what is missing, builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
# ccache (when installed) hashes paths relative to the checkout and leaves the build folder out of
# the hash (debug builds would put it in), so a fresh clone reuses the objects of earlier builds.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# Units that use a precompiled header (the test code's, cmake/BuildSpeed.cmake) are cached only so.
export CCACHE_SLOPPINESS := pch_defines,time_macros
# Every tree is a unity build (cmake/RelativeUnity.cmake) unless UNITY=OFF: one file at a time
# compiles twice as long in all, an edit recompiles its group of files rather than itself alone.
UNITY ?= ON

PREFIX ?= /usr/local

.PHONY: all deps configure build check test sanitize tsan bench az-cli-check demo install package fuzz clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDA_UNITY=$(UNITY)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The plain build's suite, for quick iterations.
check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# What CI runs: the suite, then the same suite under the sanitizers.
test: check sanitize tsan

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer. A unity build, as the
# others: compiling each folder's files together halves the work, and the groups name their
# sources relative to the checkout, so ccache reuses them across clones.
sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENDA_SANITIZE=ON -DQUENDA_UNITY=$(UNITY)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# The threaded parts (configuration watcher, loggers, process runner, interrupts, the deploy-azure
# workflow with its watcher and drawing threads) under ThreadSanitizer.
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENDA_SANITIZE_THREAD=ON -DQUENDA_UNITY=$(UNITY)
	cmake --build build-tsan -j $(JOBS) --target core_tests config_tests terminal_tests deploy_azure_tests app_tests
	cd build-tsan && ctest --output-on-failure -j $(JOBS) -R '^(ConfigWatcher|MainLogger|PlainLogger|ConfigStore|ProcessRunner|ChildDeadline|RunWithin|StartedAsync|Interrupt|Pause|Terminal|DeployAzure|ProgressDisplay|Monitor|StatusChannel)'

# Every az argument list of both dialects through Debian's real azure-cli, offline (about two
# minutes, so not part of `make test`; CI runs it after). Skipped where azure-cli cannot be installed.
az-cli-check: configure
	bash scripts/install-deps.sh --optional azure-cli
	cmake --build $(BUILD) -j $(JOBS) --target az_rows
	@if command -v az >/dev/null; then \
	  python3 tests/az_cli/check_az_cli.py $(BUILD)/tests/az_cli/az-rows; \
	else \
	  echo "az-cli-check skipped: azure-cli is not installed and could not be installed"; \
	fi

# One table: each figure beside its yardstick, measured in the same run. Never part of `make test`.
bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDA_BENCH=ON -DQUENDA_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	python3 bench/run build-bench

# The whole main job against the sandbox (a simulated az and management server), with the real
# pauses and progress display: a few minutes. Leaves nothing running and nothing behind.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target quenda sandbox_az vrx_sim ldaps_sim
	bash sandbox/demo.sh $(BUILD)

# quenda, its manual page, bash completion and example configuration, under PREFIX.
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target quenda quenda_docs
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in $(BUILD)/package/.
package: configure
	cmake --build $(BUILD) -j $(JOBS) --target quenda quenda_docs
	cd $(BUILD) && cpack -G DEB -B $(abspath $(BUILD))/package

# Each fuzz target under afl-fuzz for FUZZ_SECONDS (default 60); fails when one found something.
FUZZ_SECONDS ?= 60
fuzz:
	bash scripts/install-deps.sh --fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) bash scripts/run-fuzz.sh

clean:
	rm -rf $(BUILD) build-asan build-tsan build-bench build-fuzz
