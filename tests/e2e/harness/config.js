// Where the harness finds what it runs. CTest sets every variable (tests/e2e/CMakeLists.txt); run by hand, the
// defaults point into the source tree and build/ci.

import path from 'node:path';
import { fileURLToPath } from 'node:url';

const sourceDir = process.env.CV_SOURCE_DIR ?? path.resolve(fileURLToPath(import.meta.url), '../../../..');
const buildDir = path.join(sourceDir, 'build/ci');

/** A program named by the environment, made absolute: the program's wrapper runs it from another folder. */
const located = (/** @type {string | undefined} */ value, /** @type {string} */ fallback) =>
    path.resolve(value ?? fallback);

export const config = {
    sourceDir,
    /** The product program (the real interface). */
    program: located(process.env.CV_E2E_PROGRAM, path.join(buildDir, 'apps/desktop/program/gtk/corvantile-downloader')),
    /** The same program around the host check page (apps/desktop/program/gtk/hostcheck). */
    hostcheck: located(
        process.env.CV_E2E_HOSTCHECK,
        path.join(buildDir, 'apps/desktop/program/gtk/corvantile-downloader-hostcheck'),
    ),
    /** The Xlib helper that asks a window to close as a window manager does. */
    sendDeleteWindow: located(
        process.env.CV_E2E_SEND_DELETE_WINDOW,
        path.join(buildDir, 'tests/e2e/send_delete_window'),
    ),
    /** The Xlib helper that plays the X system tray until an icon asks to dock (tests/e2e/fake_system_tray.c). */
    systemTray: located(process.env.CV_E2E_SYSTEM_TRAY, path.join(buildDir, 'tests/e2e/fake_system_tray')),
    /** The notification server that records each notification (tests/e2e/fake_notification_daemon.c). */
    notificationDaemon:
        located(process.env.CV_E2E_NOTIFICATION_DAEMON, path.join(buildDir, 'tests/e2e/fake_notification_daemon')),
    /** The HTTP test server as a program (tests/support). */
    httpServer: located(process.env.CV_E2E_HTTP_SERVER, path.join(buildDir, 'tests/support/cv-test-http-server')),
    /** cv-bench, which writes a data folder's settings before the program's first start. */
    bench: located(process.env.CV_E2E_BENCH, path.join(buildDir, 'bench/cv-bench')),
    /** A bare WebKitGTK window: the floor the program's start-up is measured against. */
    webkitFloor: located(process.env.CV_E2E_WEBKIT_FLOOR, path.join(buildDir, 'bench/cv-bench-webkit-floor')),
    webDriver: process.env.CV_E2E_WEBDRIVER ?? '/usr/bin/WebKitWebDriver',
    withSecretStore: path.join(sourceDir, 'scripts/with-secret-store'),
    artifacts: process.env.CV_E2E_ARTIFACTS ?? path.join(sourceDir, 'e2e-artifacts'),
    /** The program is built with the sanitizers (CV_SANITIZE): far slower, and it keeps freed memory on purpose. */
    sanitized: process.env.CV_E2E_SANITIZED === '1',
    /** Keep every temporary folder (homes, logs) for a look after the run. */
    keepTemp: process.env.CV_E2E_KEEP === '1',
};

/** The browser name the program's automation session reports (its application name). */
export const ProgramBrowserName = 'corvantile-downloader';

/** The Xvfb screen every start gets, so window positions can be computed. */
export const Screen = { width: 1920, height: 1080 };
