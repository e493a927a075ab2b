// The settings route "foundation".
import { useSearchParams } from 'react-router';

export default function SettingFoundationPage() {
  const [query] = useSearchParams();
  return <section data-page="setting-foundation" data-focus={query.get('focus') ?? ''} />;
}
