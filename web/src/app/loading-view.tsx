// The full-window spinner shown while the main window prepares.
import { Spin } from 'antd';

export function LoadingView() {
  return (
    <div
      data-testid="loading-view"
      style={{ position: 'fixed', inset: 0, display: 'flex', alignItems: 'center', justifyContent: 'center', background: '#F2F2F3' }}
    >
      <Spin size="large" />
    </div>
  );
}
