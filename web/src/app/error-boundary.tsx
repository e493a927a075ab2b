// The error boundary around the root: a render failure shows the loading
// view instead of a blank window, and is handed to the crash-report client
// when one is installed.
import { Component, type ReactNode } from 'react';
import { LoadingView } from './loading-view';

interface Props {
  children: ReactNode;
  onError?: (error: unknown) => void;
}

export class RootErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error('[app] render failed:', error);
    this.props.onError?.(error);
  }

  render() {
    return this.state.failed ? <LoadingView /> : this.props.children;
  }
}
