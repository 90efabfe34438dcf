# Thin wrapper: `make run` builds and launches the app, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
# `make run` builds the app against the local backend, in a build folder of its own.
RUN_BUILD ?= build-run
LOCAL_BACKEND_PORT := 48443
LOCAL_BACKEND_STATE ?= $(or $(XDG_STATE_HOME),$(HOME)/.local/state)/pendro-local-backend

.PHONY: setup configure build run test bench clean tsan-telemetry FORCE

# Asked for by name, setup always runs.
setup:
	scripts/setup

# What `make run` configures its build folder with: the local backend's address and
# the authority it trusts.
RUN_CMAKE_ARGS := -G Ninja -DPENDRO_BUILD_BENCH=OFF \
  -DPENDRO_BACKEND_URL=https://127.0.0.1:$(LOCAL_BACKEND_PORT) \
  -DPENDRO_BACKEND_CA=$(LOCAL_BACKEND_STATE)/ca.pem

# A build folder's stamps, so a second `make run` or `make test` goes straight to
# the build: setup runs again only when its scripts changed, and cmake's configure
# only for a new folder or other arguments (after that ninja re-runs cmake itself
# whenever a CMakeLists.txt changes). The arguments file is rewritten only when
# they differ, so its date says when they last changed.
#   $(call build_folder,<folder>,<cmake arguments>)
SETUP_INPUTS := scripts/setup $(wildcard scripts/setup.d/*)
define build_folder
$(1)/.setup.stamp: $$(SETUP_INPUTS)
	scripts/setup
	@mkdir -p $(1) && touch $$@

$(1)/.cmake-args: FORCE
	@mkdir -p $(1) && echo '$(2)' | cmp -s - $$@ || echo '$(2)' >$$@

$(1)/.configure.stamp: $(1)/.setup.stamp $(1)/.cmake-args $(if $(wildcard $(1)/CMakeCache.txt),,FORCE)
	cmake -S . -B $(1) $(2)
	@touch $$@
endef
$(eval $(call build_folder,$(BUILD),-G Ninja))
$(eval $(call build_folder,$(RUN_BUILD),$(RUN_CMAKE_ARGS)))

configure: $(BUILD)/.configure.stamp

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The local backend (the fake backend on its own, accounts kept in the state
# folder; one-time codes appear in this terminal) and the app built to talk to it
# and to trust its authority.
run: $(RUN_BUILD)/.configure.stamp
	cmake --build $(RUN_BUILD) -j $(JOBS) --target pendro pendro_local_backend
	BUILD=$(RUN_BUILD) PORT=$(LOCAL_BACKEND_PORT) STATE=$(LOCAL_BACKEND_STATE) scripts/run-local

# One D-Bus session and one X server for the whole run: some tests talk to the
# Secret Service or need a display. Tests write only into the build folder: a file
# that appears in the source tree while they run fails the run.
UNTRACKED = { git status --porcelain --untracked-files=all 2>/dev/null | grep '^??' || true; }
test: build
	@$(UNTRACKED) >$(BUILD)/untracked-before.txt
	dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(UNTRACKED) >$(BUILD)/untracked-after.txt
	@if ! cmp -s $(BUILD)/untracked-before.txt $(BUILD)/untracked-after.txt; then \
	  echo "the tests wrote into the source tree:"; \
	  diff $(BUILD)/untracked-before.txt $(BUILD)/untracked-after.txt | grep '^>'; exit 1; fi

# The Google Benchmark programs, then the comparison with Timewarrior (when it is
# installed) and the app's memory and CPU.
bench: build
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b; done
	@if command -v timew >/dev/null; then echo "== bench/compare_timewarrior"; BUILD=$(BUILD) bench/compare_timewarrior; fi
	@echo "== bench/footprint"; BUILD=$(BUILD) bench/footprint
	@echo "== bench/startup"; BUILD=$(BUILD) bench/startup
	@echo "== bench/app_footprint"; BUILD=$(BUILD) bench/app_footprint
	@echo "== bench/shown_cpu"; BUILD=$(BUILD) bench/shown_cpu
	@echo "== bench/unseen"; BUILD=$(BUILD) bench/unseen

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
