import { useState, type ReactNode } from 'react';
import { Panel, PanelGroup, PanelResizeHandle } from 'react-resizable-panels';
import { consolePanel, downloadsPanel } from '@/features/layout/split-limits';
import { isMacDesktop, MacTitleBar } from '@/features/layout/mac-title-bar';
import { TopToolbar } from '@/features/layout/top-toolbar';
import { useSettingsStore } from '@/stores/settings-store';
import { useUiStore } from '@/stores/ui-store';

export interface ConsoleSlotProps {
  collapsed: boolean;
  onToggleCollapsed(): void;
}

export interface AppLayoutProps {
  sidebar: ReactNode;
  main: ReactNode;
  // The developer console, drawn in the split's lower panel while developer mode is on.
  console?: (props: ConsoleSlotProps) => ReactNode;
  // The update banner at the foot of the column; it takes no height while it shows nothing.
  banner?: ReactNode;
}

// The window's frame: the sidebar on the start side; beside it the toolbar over a vertical split of the download
// area and the developer console, with the update banner at the column's foot. The row follows the writing
// direction, so in Arabic the sidebar is on the right.
export function AppLayout({ sidebar, main, console: renderConsole, banner }: AppLayoutProps) {
  const devMode = useSettingsStore((state) => state.settings.dev_mode);
  const showDevConsole = useUiStore((state) => state.showDevConsole);
  const [consoleCollapsed, setConsoleCollapsed] = useState(false);
  const [withTitleBar] = useState(isMacDesktop);
  const consoleShown = devMode && showDevConsole;
  const consoleLimits = consoleCollapsed ? consolePanel.collapsed : consolePanel.expanded;

  return (
    <div id="app-layout" className="relative h-screen w-full overflow-hidden">
      {withTitleBar ? <MacTitleBar /> : null}
      <div
        className={
          withTitleBar
            ? 'absolute inset-x-0 top-7 flex h-[calc(100vh-1.75rem)] flex-col overflow-hidden border-t border-border bg-background'
            : 'absolute inset-x-0 top-0 flex h-screen flex-col overflow-hidden bg-background'
        }
      >
        <div className="flex h-full min-h-0 flex-row">
          {sidebar}
          <div className="flex min-w-0 flex-1 flex-col">
            <TopToolbar />
            <PanelGroup direction="vertical" className="min-h-0 flex-1">
              <Panel
                id="downloads"
                order={1}
                defaultSize={consoleShown ? downloadsPanel.withConsole : downloadsPanel.alone}
                minSize={downloadsPanel.min}
                maxSize={downloadsPanel.max}
              >
                {main}
              </Panel>
              {consoleShown ? (
                <>
                  <PanelResizeHandle className="group relative flex h-1.5 w-full cursor-row-resize items-center justify-center bg-border transition-colors hover:bg-primary-300 data-[resize-handle-state=drag]:bg-primary-300">
                    <span className="h-0.5 w-8 rounded-full bg-dark-400" />
                  </PanelResizeHandle>
                  <Panel
                    id="dev-console"
                    order={2}
                    defaultSize={consolePanel.defaultSize}
                    minSize={consoleLimits.min}
                    maxSize={consoleLimits.max}
                    collapsible
                    collapsedSize={consolePanel.closedSize}
                  >
                    {renderConsole?.({
                      collapsed: consoleCollapsed,
                      onToggleCollapsed: () => setConsoleCollapsed((value) => !value),
                    })}
                  </Panel>
                </>
              ) : null}
            </PanelGroup>
            {banner}
          </div>
        </div>
      </div>
    </div>
  );
}
