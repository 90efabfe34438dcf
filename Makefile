# Thin wrapper: `make run` builds and launches the app, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
# `make run` builds the app against the local backend, in a build folder of its own.
RUN_BUILD ?= build-run
LOCAL_BACKEND_PORT := 48443
LOCAL_BACKEND_STATE ?= $(or $(XDG_STATE_HOME),$(HOME)/.local/state)/pendro-local-backend

.PHONY: setup configure build run test bench clean tsan-telemetry

setup:
	scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The local backend (the fake backend on its own, accounts kept in the state
# folder; one-time codes appear in this terminal) and the app built to talk to it
# and to trust its authority.
run: setup
	cmake -S . -B $(RUN_BUILD) -G Ninja -DPENDRO_BUILD_BENCH=OFF \
	  -DPENDRO_BACKEND_URL=https://127.0.0.1:$(LOCAL_BACKEND_PORT) \
	  -DPENDRO_BACKEND_CA=$(LOCAL_BACKEND_STATE)/ca.pem
	cmake --build $(RUN_BUILD) -j $(JOBS) --target pendro pendro_local_backend
	BUILD=$(RUN_BUILD) PORT=$(LOCAL_BACKEND_PORT) STATE=$(LOCAL_BACKEND_STATE) scripts/run-local

# One D-Bus session and one X server for the whole run: some tests talk to the
# Secret Service or need a display.
test: build
	dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The Google Benchmark programs, then the comparison with Timewarrior (when it is
# installed) and the app's memory and CPU.
bench: build
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b; done
	@if command -v timew >/dev/null; then echo "== bench/compare_timewarrior"; BUILD=$(BUILD) bench/compare_timewarrior; fi
	@echo "== bench/footprint"; BUILD=$(BUILD) bench/footprint
	@echo "== bench/startup"; BUILD=$(BUILD) bench/startup
	@echo "== bench/app_footprint"; BUILD=$(BUILD) bench/app_footprint

# The telemetry tests under ThreadSanitizer, in a build folder of their own (not
# part of `make test`). Qt itself is not instrumented; tests/telemetry/tsan.supp
# names what of Qt's inner workings TSan cannot see.
TSAN_BUILD ?= build-tsan
tsan-telemetry:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DPENDRO_TSAN=ON -DPENDRO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target telemetry_tests telemetry_crash_helper
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/telemetry/tsan.supp" \
	  dbus-run-session -- $(TSAN_BUILD)/bin/telemetry_tests --gtest_filter='Analytics*:SignOut*:Voice*:HangWatchdog*'

clean:
	rm -rf $(BUILD)
